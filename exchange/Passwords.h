// Where a table's password comes from for the command line: never from its arguments (every user of
// the machine can read those), but from a file's first line, standard input's first line, or the
// terminal without echo.
#pragma once
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace exchange {

struct TPasswordOptions {
    std::string File;   // --password-file FILE
    bool Stdin = false; // --password-stdin
};

// The longest password line taken: far beyond any password, and a source without a line break (such
// as /dev/zero) is not read without end.
inline constexpr size_t kMaxPasswordLine = 4096;

// The first line of a text, without its line end. Throws TToolError, naming `source`, for a line
// longer than kMaxPasswordLine.
std::string FirstLine(std::istream& in, const std::string& source);

// A password as typed or read (UTF-8, a leading byte-order mark dropped) in the form the engine keys with,
// Windows-1252, as the program's dialog gives it, so that a table protected by either opens in the other.
// Throws TToolError for a character that has no Windows-1252 form.
std::string PasswordText(std::string_view utf8);

// The password the options name (converted by PasswordText), or none when they name no source. Throws
// TToolError when the file cannot be read or holds no line, or the line cannot be a password.
std::optional<std::string> PasswordFromOptions(const TPasswordOptions& options, std::istream& in);

// Asks at the controlling terminal with echo off. False when there is no terminal.
bool AskAtTerminal(const std::string& prompt, std::string& answer);

// While it lives, the engine asks at the terminal (without echo) for the password of a protected
// table that no given password opens, and says so at the terminal when one was wrong. Without a
// terminal nobody is asked, and the engine's own error text stands.
class TTerminalPasswordPrompt {
  public:
    TTerminalPasswordPrompt();
    ~TTerminalPasswordPrompt();
    TTerminalPasswordPrompt(const TTerminalPasswordPrompt&) = delete;
    TTerminalPasswordPrompt& operator=(const TTerminalPasswordPrompt&) = delete;

  private:
    std::function<bool(std::string&)> oldRequest_;
    std::function<void(const std::string&, bool)> oldWrong_;
};

} // namespace exchange
