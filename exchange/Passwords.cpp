// Password sources of the table tool: files, standard input and the terminal without echo.
#include "exchange/Passwords.h"

#include "engine/TallyConst.h"
#include "engine/TallySession.h"
#include "exchange/CellValues.h"
#include "platform/Platform.h"

#include <fstream>

namespace exchange {

std::string FirstLine(std::istream& in, const std::string& source) {
    std::string line;
    for (int c; (c = in.get()) != std::char_traits<char>::eof() && c != '\n';) {
        if (line.size() == kMaxPasswordLine + 1) // one more for a CR before the LF
            throw TToolError("The password line of " + source + " is longer than " +
                             std::to_string(kMaxPasswordLine) + " characters");
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxPasswordLine)
        throw TToolError("The password line of " + source + " is longer than " +
                         std::to_string(kMaxPasswordLine) + " characters");
    return line;
}

std::string PasswordText(std::string_view utf8) {
    // A file saved with a byte-order mark starts with it, as a CSV may: it is no part of the text.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    std::string text, problem;
    if (!Utf8ToCp1252(utf8, text, problem)) throw TToolError("The password cannot be used: " + problem);
    return text;
}

std::optional<std::string> PasswordFromOptions(const TPasswordOptions& options, std::istream& in) {
    if (!options.File.empty()) {
        std::ifstream file(options.File, std::ios::binary);
        if (!file) throw TToolError("Cannot read password file " + options.File);
        if (file.peek() == std::char_traits<char>::eof())
            throw TToolError("Password file " + options.File + " is empty");
        return PasswordText(FirstLine(file, options.File));
    }
    if (options.Stdin) {
        if (in.peek() == std::char_traits<char>::eof()) throw TToolError("No password on standard input");
        return PasswordText(FirstLine(in, "standard input"));
    }
    return std::nullopt;
}

bool AskAtTerminal(const std::string& prompt, std::string& answer) {
    return tally::platform::ReadHiddenLine(prompt, answer);
}

namespace {
void SayAtTerminal(const std::string& text) {
    tally::platform::SayAtTerminal(text);
}
} // namespace

TTerminalPasswordPrompt::TTerminalPasswordPrompt() {
    tally::TTallySession& session = tally::TTallySession::Instance();
    oldRequest_ = std::move(session.OnPasswordRequest);
    oldWrong_ = std::move(session.OnWrongPassword);
    session.OnPasswordRequest = [](std::string& password) {
        // What is typed is UTF-8; a character the engine's text cannot hold is said, and asked again.
        std::string typed;
        while (AskAtTerminal("Password: ", typed)) {
            try {
                password = PasswordText(typed);
                return true;
            } catch (const TToolError& e) {
                SayAtTerminal(e.what());
            }
        }
        return false;
    };
    session.OnWrongPassword = [](const std::string&, bool retry) {
        if (retry) SayAtTerminal(tally::msg::PasswordInvalidTryAgain);
    };
}

TTerminalPasswordPrompt::~TTerminalPasswordPrompt() {
    tally::TTallySession& session = tally::TTallySession::Instance();
    session.OnPasswordRequest = std::move(oldRequest_);
    session.OnWrongPassword = std::move(oldWrong_);
}

} // namespace exchange
