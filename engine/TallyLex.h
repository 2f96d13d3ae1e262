// The tokenizer and condition grammar of the engine's query language.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tally {

enum TTallyTokenKind : uint8_t {
    tkIdentifier = 1,
    tkString = 2,
    tkComma = 3,
    tkDot = 4,
    tkKeyword = 5,
    tkNumber = 6,
    tkStar = 7,
    tkSign = 8,
    tkLogical = 9,
    tkComparison = 10,
    tkOpenParen = 11,
    tkCloseParen = 12,
    tkNull = 13,
    tkCount = 14,
    tkSum = 15,
    tkMax = 16,
    tkMin = 17,
    tkAvg = 18,
    tkTrue = 20,
    tkFalse = 21,
};

struct TTallyToken {
    std::string Text;
    TTallyTokenKind Kind;
};

enum TTallyOperator : uint8_t {
    opEqual = 1,
    opGreater = 2,
    opLess = 3,
    opGreaterEqual = 4,
    opLessEqual = 5,
    opNotEqual = 6,
    opLike = 7,
    opStarEqual = 8,
};

class TTallyMask;

// One condition of a filter.
struct TTallyCField {
    std::string LeftQualifier;
    std::string LeftName;
    std::string RightQualifier;
    std::string RightText;
    TTallyTokenKind LeftKind = tkIdentifier;
    TTallyTokenKind RightKind = tkIdentifier;
    TTallyOperator Operator = opEqual;
    std::string Literal;
    std::unique_ptr<TTallyMask> Mask;
    // Filled by preparation: descriptor indices (-1 when none) so evaluation does no name look-ups.
    int LeftField = -1;
    int RightField = -1;

    TTallyCField();
    ~TTallyCField();
    TTallyCField(TTallyCField&&) noexcept;
    TTallyCField& operator=(TTallyCField&&) noexcept;
};

using TTallyConditions = std::vector<TTallyCField>;

// True for the 22 reserved words; on a match replaces `text` by its upper-case form.
bool IsReservedWord(std::string& text);

class TTallyParser {
  public:
    std::vector<TTallyToken> Tokens;
    // Fills Tokens; raises ETallyError (no component prefix) with the tokenizer's texts.
    void Tokenize(const std::string& text, char decimalSeparator = '.');
    // Reads conditions from token `first`; returns 0, or the index of BY when the list ends at GROUP BY.
    // Raises "Error in comparison expression" on a grammar error.
    size_t ParseConditions(TTallyConditions& conditions, size_t first = 0);
    void Clear() { Tokens.clear(); }
};

} // namespace tally
