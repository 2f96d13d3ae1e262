// Exception types raised by the engine.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally {

// A database error: the message is "<component name>: <text>" (or the text alone for an unnamed component).
class ETallyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    static ETallyError Make(std::string_view component, std::string_view text);
};

// A general error (mask compiling) and a conversion error (timestamps): never prefixed by a component name.
class EMaskError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// printf-style filling of the message templates in TallyConst.h (%s and %d only).
std::string FormatMsg(const char* templ, std::initializer_list<std::string_view> args);
std::string Fmt(const char* templ, std::string_view a);
std::string Fmt(const char* templ, std::string_view a, long long b);
std::string Fmt(const char* templ, std::string_view a, long long b, long long c);
std::string Fmt(const char* templ, long long a, long long b);

} // namespace tally
