// Walking a ";"-separated list of field names, the form every name list of the engine takes.
#pragma once
#include <string_view>

namespace tally {

// Calls f with each name of the list, blanks around it removed; empty names are skipped. The names view
// into the list, so walking it allocates nothing.
template <class F> void ForEachName(std::string_view names, F&& f) {
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string_view::npos) end = names.size();
        std::string_view n = names.substr(start, end - start);
        const auto b = n.find_first_not_of(' ');
        if (b != std::string_view::npos) f(n.substr(b, n.find_last_not_of(' ') - b + 1));
        start = end + 1;
    }
}

} // namespace tally
