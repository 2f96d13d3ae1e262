/*
 * Builds the engine's error messages. Make puts the component name in front of the text. FormatMsg
 * fills %s and %d placeholders in order, and the Fmt overloads first turn their numbers into text.
 */
#include "engine/TallyError.h"

#include <vector>

namespace tally {

ETallyError ETallyError::Make(std::string_view component, std::string_view text) {
    if (component.empty()) return ETallyError(std::string(text));
    std::string m(component);
    m += ": ";
    m += text;
    return ETallyError(m);
}

std::string FormatMsg(const char* templ, std::initializer_list<std::string_view> args) {
    std::string out;
    auto it = args.begin();
    for (const char* p = templ; *p; ++p) {
        // A placeholder with no argument left is copied as is. For example, "%s at %d" with {"x"}
        // gives "x at %d".
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && it != args.end()) {
            out += *it++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Fmt(const char* templ, std::string_view a) {
    return FormatMsg(templ, {a});
}
std::string Fmt(const char* templ, std::string_view a, long long b) {
    // The initializer list holds views, so each converted number is kept in a local string that
    // lives for the whole call.
    std::string sb = std::to_string(b);
    return FormatMsg(templ, {a, sb});
}
std::string Fmt(const char* templ, std::string_view a, long long b, long long c) {
    std::string sb = std::to_string(b), sc = std::to_string(c);
    return FormatMsg(templ, {a, sb, sc});
}
std::string Fmt(const char* templ, long long a, long long b) {
    std::string sa = std::to_string(a), sb = std::to_string(b);
    return FormatMsg(templ, {sa, sb});
}

} // namespace tally
