// The tokenizer and the condition grammar of the query language.
#include "engine/TallyLex.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyExp.h"

#include <array>
#include <string_view>
#include <utility>

namespace tally {

// The mask is only forward-declared in the header, so the owning members are defined where it is complete.
TTallyCField::TTallyCField() = default;
TTallyCField::~TTallyCField() = default;
TTallyCField::TTallyCField(TTallyCField&&) noexcept = default;
TTallyCField& TTallyCField::operator=(TTallyCField&&) noexcept = default;

namespace {

// All 22 entries are upper case, so IsReservedWord folds only the input before comparing, and on a
// match it copies this spelling back.
constexpr std::array<std::string_view, 22> kReservedWords = {
    "SELECT", "FROM",  "WHERE", "AS",  "AND", "OR",  "NOT", "NULL", "JOIN",  "LEFT",     "ON",
    "LIKE",   "GROUP", "BY",    "SUM", "MAX", "MIN", "AVG", "TRUE", "FALSE", "DISTINCT", "COUNT",
};

// Only ASCII letters are folded. Every other byte, including those above 0x7F, passes through
// unchanged, so the current locale never changes how a word is matched.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// '$' is accepted so that a word like "a$b" is read as one run; IsValidIdentifier then rejects it
// as an identifier instead of splitting it into tokens.
bool IsWordChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '$';
}
// Only these four count as blanks inside the text. Any other control character reaches the word
// branch and fails there with InvalidSymbol.
bool IsBlank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool IsSymbol(char c) {
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

// An identifier starts with a letter or an underscore, and its other characters are letters,
// digits or underscores. Digits never lead here, because a leading digit already starts a number
// token.
bool IsValidIdentifier(std::string_view w) {
    if (w.empty() || !(IsLetter(w[0]) || w[0] == '_')) return false;
    for (char c : w)
        if (!(IsLetter(c) || IsDigit(c) || c == '_')) return false;
    return true;
}

// Blanks and control characters are everything up to the space.
bool IsTrimmed(char c) {
    // The cast to unsigned char keeps bytes of 0x80 and above from reading as negative, so they
    // are not trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Any other reserved word gives tkKeyword, which Tokenize takes as an unsupported function when a
// '(' follows it.
TTallyTokenKind AggregateKind(std::string_view w) {
    if (w == "COUNT") return tkCount;
    if (w == "SUM") return tkSum;
    if (w == "MAX") return tkMax;
    if (w == "MIN") return tkMin;
    if (w == "AVG") return tkAvg;
    return tkKeyword;
}

[[noreturn]] void Fail(const std::string& text) {
    throw ETallyError(text);
}
[[noreturn]] void FailGrammar() {
    throw ETallyError(msg::ComparisonError);
}

} // namespace

// Only words of the same length are compared. On a match `text` is rewritten to the canonical
// upper-case form, so "select" becomes "SELECT" and later checks compare against upper case only.
// When nothing matches, `text` is left as it was.
bool IsReservedWord(std::string& text) {
    for (std::string_view word : kReservedWords) {
        if (word.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = AsciiUpper(text[i]) == word[i];
        if (same) {
            text.assign(word);
            return true;
        }
    }
    return false;
}

void TTallyParser::Tokenize(const std::string& text, char decimalSeparator) {
    Tokens.clear();

    // Trim first, then read up to the first zero character, as the text ends there.
    std::string_view s(text);
    while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    if (size_t z = s.find('\0'); z != std::string_view::npos) s = s.substr(0, z);

    const size_t n = s.size();
    // Past the end this gives '\0', which matches no quote or operator character, so a lookahead
    // at the last character simply fails.
    auto next = [&](size_t i) -> char { return i + 1 < n ? s[i + 1] : '\0'; };
    auto add = [&](std::string t, TTallyTokenKind kind) {
        Tokens.push_back(TTallyToken{std::move(t), kind});
    };

    // These count only the parentheses that become tokens. An aggregate's own pair is skipped on
    // both sides, so the two counts stay comparable.
    int openCount = 0, closeCount = 0;
    // Between an aggregate's '(' and its ')', the only symbols allowed are '.' and ')'. So
    // COUNT(t.a) passes, while COUNT(a+b) fails at the '+'.
    bool inAggregate = false;
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const char quote = c;
            std::string collected;
            ++i;
            for (;;) {
                if (i >= n) Fail(msg::UnmatchedQuote);
                const char q = s[i];
                if (q == quote) {
                    if (next(i) == quote) {
                        collected += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                collected += q;
                // When the last character of the text is not the closing quote, the string never
                // ends, for example 'abc.
                if (i + 1 == n) Fail(msg::UnmatchedQuote);
                ++i;
            }
            add(std::move(collected), tkString);
        } else if (IsDigit(c)) {
            const size_t start = i;
            // A number runs over digits, '-' and the decimal separator. So "2024-01-05" is one
            // number token, and with ',' as the separator "1,5" is one token too. A leading minus
            // is a separate tkSign token, which ParseConditions joins to the number.
            while (i + 1 < n && (IsDigit(s[i + 1]) || s[i + 1] == '-' || s[i + 1] == decimalSeparator))
                ++i;
            ++i;
            add(std::string(s.substr(start, i - start)), tkNumber);
        } else if (IsSymbol(c)) {
            if (inAggregate && c != '.' && c != ')') Fail(Fmt(msg::AggregateSymbol, std::string_view(&c, 1)));
            const char d = next(i);
            // The two-character operators are tried before the single symbols, so "<>" becomes one
            // comparison token rather than '<' followed by '>'.
            if ((c == '>' && d == '=') || (c == '<' && (d == '=' || d == '>')) || (c == '*' && d == '=')) {
                add(std::string{c, d}, tkComparison);
                i += 2;
                continue;
            }
            switch (c) {
            case '(':
                add("(", tkOpenParen);
                ++openCount;
                break;
            case ')':
                // This ends the aggregate, matching the '(' skipped where the aggregate began. It
                // adds no token and is not counted.
                if (inAggregate) {
                    inAggregate = false;
                } else {
                    add(")", tkCloseParen);
                    ++closeCount;
                }
                break;
            case '*':
                add("*", tkStar);
                break;
            case '+':
            case '-':
            case '/':
                add(std::string(1, c), tkSign);
                break;
            case ',':
                add(",", tkComma);
                break;
            case '.':
                add(".", tkDot);
                break;
            // Every other symbol has its own case above, so only '<', '=' and '>' reach here.
            default:
                add(std::string(1, c), tkComparison);
                break; // < = >
            }
            ++i;
        } else {
            const size_t start = i;
            // A character that is not a blank, a quote, a digit, a symbol or a word character
            // cannot start any token.
            if (!IsWordChar(c)) Fail(msg::InvalidSymbol);
            while (i + 1 < n && IsWordChar(s[i + 1]))
                ++i;
            ++i;
            std::string word(s.substr(start, i - start));
            if (IsReservedWord(word)) {
                if (word == "AND" || word == "OR" || word == "NOT") {
                    add(std::move(word), tkLogical);
                } else if (word == "NULL") {
                    add(std::move(word), tkNull);
                } else if (word == "TRUE") {
                    add(std::move(word), tkTrue);
                } else if (word == "FALSE") {
                    add(std::move(word), tkFalse);
                } else if (i < n && s[i] == '(') {
                    const TTallyTokenKind kind = AggregateKind(word);
                    // A reserved word that is not an aggregate but is followed by '(', such as
                    // "SELECT(", is rejected.
                    if (kind == tkKeyword) Fail(Fmt(msg::UnsupportedFunction, word));
                    add(std::move(word), kind);
                    ++i; // the aggregate's own parenthesis is not a token and is not counted
                    inAggregate = true;
                } else {
                    add(std::move(word), tkKeyword);
                }
            } else {
                if (!IsValidIdentifier(word)) Fail(Fmt(msg::InvalidIdentifier, word));
                add(std::move(word), tkIdentifier);
            }
        }
    }
    // Only the totals are compared, not the order in which the parentheses occur.
    if (openCount != closeCount) Fail(msg::UnmatchedParentheses);
}

size_t TTallyParser::ParseConditions(TTallyConditions& conditions, size_t first) {
    const size_t n = Tokens.size();
    // Past the end this gives kind 0, which no enumerator uses, so every lookahead check beyond
    // the last token fails.
    auto kindAt = [&](size_t i) { return i < n ? Tokens[i].Kind : TTallyTokenKind{}; };

    TTallyCField cond;
    bool negative = false;
    // The states are: 0 condition start, 1 left operand, 2 operator, 3 right prefix, 4 right
    // operand, 5 after a condition. States 0 and 3 may consume no token, so the next loop pass
    // reads the same token in the following state.
    int state = 0;
    size_t i = first;
    while (i < n) {
        const TTallyToken& t = Tokens[i];
        switch (state) {
        case 0: // condition start: optional qualifier
            cond = TTallyCField();
            negative = false;
            // A qualifier is an identifier directly followed by a dot. For "t.a = 1", state 0
            // takes t as LeftQualifier, and state 1 then reads a.
            if (t.Kind == tkIdentifier && kindAt(i + 1) == tkDot) {
                cond.LeftQualifier = t.Text;
                i += 2;
            }
            state = 1;
            break;
        case 1: // left operand
            if (t.Kind != tkIdentifier && t.Kind != tkString) FailGrammar();
            cond.LeftName = t.Text;
            cond.LeftKind = t.Kind;
            ++i;
            state = 2;
            break;
        case 2: // operator
            if (t.Kind == tkComparison) {
                if (t.Text == "=")
                    cond.Operator = opEqual;
                else if (t.Text == ">")
                    cond.Operator = opGreater;
                else if (t.Text == "<")
                    cond.Operator = opLess;
                else if (t.Text == ">=")
                    cond.Operator = opGreaterEqual;
                else if (t.Text == "<=")
                    cond.Operator = opLessEqual;
                else if (t.Text == "<>")
                    cond.Operator = opNotEqual;
                else if (t.Text == "*=")
                    cond.Operator = opStarEqual;
                else
                    FailGrammar();
            } else if (t.Kind == tkKeyword && t.Text == "LIKE") {
                cond.Operator = opLike;
            } else {
                FailGrammar();
            }
            ++i;
            state = 3;
            break;
        case 3: // operand prefix: qualifier, then a minus sign
            if (t.Kind == tkIdentifier && kindAt(i + 1) == tkDot) {
                cond.RightQualifier = t.Text;
                i += 2;
            }
            if (kindAt(i) == tkSign) {
                // A minus is allowed only right before a number. For "a = -5", state 4 stores
                // RightText "-5" with RightKind tkNumber.
                if (Tokens[i].Text != "-" || kindAt(i + 1) != tkNumber) FailGrammar();
                negative = true;
                ++i;
            }
            state = 4;
            break;
        case 4: // right operand
            switch (t.Kind) {
            case tkIdentifier:
            case tkString:
            case tkNumber:
            case tkNull:
            case tkTrue:
            case tkFalse:
                break;
            default:
                FailGrammar();
            }
            cond.RightText = negative ? "-" + t.Text : t.Text;
            cond.RightKind = t.Kind;
            ++i;
            // The finished condition is moved into the list, and cond is reset for the next one.
            conditions.push_back(std::exchange(cond, TTallyCField()));
            state = 5;
            break;
        default: // after a condition
            // Only AND joins conditions. Any other token here, OR included, is a grammar error,
            // except the start of GROUP BY.
            if (t.Kind == tkLogical && t.Text == "AND") {
                ++i;
                state = 0;
            } else if (t.Kind == tkKeyword && t.Text == "GROUP" && i + 1 < n &&
                       Tokens[i + 1].Kind == tkKeyword && Tokens[i + 1].Text == "BY") {
                // This returns the index of BY. It is always at least 1, so it cannot be confused
                // with the 0 returned at the end of the tokens.
                return i + 1;
            } else {
                FailGrammar();
            }
            break;
        }
    }
    // The tokens ran out. This is also the result when `first` is already past the last token, and
    // then no condition is added.
    return 0;
}

} // namespace tally
