// Tokenizer and condition grammar of filter texts.
#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyExp.h"
#include "engine/TallyLex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using namespace tally;

namespace {

// Maps each token kind to the short tag used in the expected strings below, for example
// tkComparison to "cmp".
std::string KindName(TTallyTokenKind k) {
    switch (k) {
    case tkIdentifier:
        return "id";
    case tkString:
        return "str";
    case tkComma:
        return ",";
    case tkDot:
        return ".";
    case tkKeyword:
        return "kw";
    case tkNumber:
        return "num";
    case tkStar:
        return "star";
    case tkSign:
        return "sign";
    case tkLogical:
        return "log";
    case tkComparison:
        return "cmp";
    case tkOpenParen:
        return "(";
    case tkCloseParen:
        return ")";
    case tkNull:
        return "null";
    case tkCount:
        return "count";
    case tkSum:
        return "sum";
    case tkMax:
        return "max";
    case tkMin:
        return "min";
    case tkAvg:
        return "avg";
    case tkTrue:
        return "true";
    case tkFalse:
        return "false";
    }
    // Reached only for a kind not listed in the switch. The kind's number is kept in the text, so
    // an unexpected kind is visible in the failure message.
    return "?" + std::to_string(int(k));
}

// Tokens as "kind:text" separated by blanks; the kind name alone for punctuation.
std::string Tokens(const std::string& text, char decimalSeparator = '.') {
    // A new parser for each call, so every text is tokenized on its own and no tokens from an
    // earlier case remain.
    TTallyParser parser;
    parser.Tokenize(text, decimalSeparator);
    std::string out;
    for (const TTallyToken& t : parser.Tokens) {
        if (!out.empty()) out += ' ';
        const std::string kind = KindName(t.Kind);
        // Punctuation prints as its kind name alone. If its token text differs from that name,
        // "!text" is added: a comma token holding "x" would print ",!x" and fail the comparison.
        if (kind == "," || kind == "." || kind == "(" || kind == ")")
            out += kind + (t.Text == kind ? "" : "!" + t.Text);
        else
            out += kind + ":" + t.Text;
    }
    return out;
}

// Gives the message of the ETallyError that Tokenize throws. Gives "(no error)" when nothing is
// thrown, so a case that tokenizes cleanly fails against its expected error text. Other exception
// types propagate to the test.
std::string TokenizeError(const std::string& text) {
    try {
        TTallyParser parser;
        parser.Tokenize(text);
    } catch (const ETallyError& e) {
        return e.what();
    }
    return "(no error)";
}

// One table row: the input text and its expected rendering. In ErrorTexts the second field holds
// the expected error message instead.
struct TokenCase {
    std::string text;
    std::string tokens;
};

// Case "1abc": the number ends at the first letter, giving num:1 and then id:abc. Case "A>=1":
// two-character comparisons are read as one token.
TEST(Tokenize, TokenKindsAndTexts) {
    const std::vector<TokenCase> cases = {
        {"A = 1", "id:A cmp:= num:1"},
        {"  \t\r\n a=1 \n\x01", "id:a cmp:= num:1"},
        {"", ""},
        {" \t ", ""},
        {"ABANumber like '123*' and BankName like \"FIRST*\"",
         "id:ABANumber kw:LIKE str:123* log:AND id:BankName kw:LIKE str:FIRST*"},
        // Doubled quotes stand for one; the other quote character is plain content.
        {"Name = 'O''Brien'", "id:Name cmp:= str:O'Brien"},
        {"Name = \"say \"\"hi\"\"\"", "id:Name cmp:= str:say \"hi\""},
        {"\"it's\" '\"x\"'", "str:it's str:\"x\""},
        {"'' \"\"", "str: str:"},
        {"''''", "str:'"},
        {"'a b  (*) #;'", "str:a b  (*) #;"},
        {"'caf\xE9'", "str:caf\xE9"},
        // Numbers run over digits, minus signs and the decimal separator.
        {"A=1-2", "id:A cmp:= num:1-2"},
        {"1.2.3 7-", "num:1.2.3 num:7-"},
        {"1abc", "num:1 id:abc"},
        {"A > -5", "id:A cmp:> sign:- num:5"},
        {"A > - 5", "id:A cmp:> sign:- num:5"},
        {"A>=1 B<=2 C<>3 D*=4", "id:A cmp:>= num:1 id:B cmp:<= num:2 id:C cmp:<> num:3 id:D cmp:*= num:4"},
        {"a<b=c>d", "id:a cmp:< id:b cmp:= id:c cmp:> id:d"},
        {"> =", "cmp:> cmp:="},
        {"t.a, b + c / d * e - f", "id:t . id:a , id:b sign:+ id:c sign:/ id:d star:* id:e sign:- id:f"},
        {"(a)", "( id:a )"},
        // Reserved words in any case: upper-cased token text; identifiers keep their spelling.
        {"select Distinct x AS y from T left JOIN u on t where grOUp by",
         "kw:SELECT kw:DISTINCT id:x kw:AS id:y kw:FROM id:T kw:LEFT kw:JOIN id:u kw:ON id:t kw:WHERE "
         "kw:GROUP kw:BY"},
        {"not null TRUE false Or and", "log:NOT null:NULL true:TRUE false:FALSE log:OR log:AND"},
        {"_x1 Left1 selected", "id:_x1 id:Left1 id:selected"},
        // Aggregates take their own parenthesis; neither it nor the closing one is a token.
        {"count(x) Sum(a.b) max(y) MIN(z) avg(w)",
         "count:COUNT id:x sum:SUM id:a . id:b max:MAX id:y min:MIN id:z avg:AVG id:w"},
        {"count('x' 1)", "count:COUNT str:x num:1"},
        {"count(a", "count:COUNT id:a"},
        {"count (x)", "kw:COUNT ( id:x )"},
        {"sum", "kw:SUM"},
        {"not(a)", "log:NOT ( id:a )"},
        {"null(x) true(y)", "null:NULL ( id:x ) true:TRUE ( id:y )"},
    };
    // The input text goes into the failure message, so a failing row can be found in the table.
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

// The separator passed to Tokenize decides what joins a number. Under ',' the text "1,5" is one
// number. Under '.' the comma is a separate token, and "1.5" splits the same way under ','.
TEST(Tokenize, DecimalSeparatorAndZeroCharacter) {
    EXPECT_EQ(Tokens("A = 1,5", ','), "id:A cmp:= num:1,5");
    EXPECT_EQ(Tokens("A = 1,5", '.'), "id:A cmp:= num:1 , num:5");
    EXPECT_EQ(Tokens("A = 1.5", ','), "id:A cmp:= num:1 . num:5");
    // The text ends at a zero character; leading ones are trimmed away like blanks.
    EXPECT_EQ(Tokens(std::string("A = 1\0 # 'x", 11)), "id:A cmp:= num:1");
    EXPECT_EQ(Tokens(std::string("\0 A", 3)), "id:A");
    // Length 8 covers "A = 'x", the zero and a final quote. The closing quote sits past the zero,
    // so the string is unterminated.
    EXPECT_EQ(TokenizeError(std::string("A = 'x\0'", 8)), msg::UnmatchedQuote);
}

// The messages are compared as full strings, so any change in wording fails these cases.
TEST(Tokenize, ErrorTexts) {
    const std::vector<TokenCase> cases = {
        {"Name = 'abc", "Unmatched quote"},
        {"Name = \"abc'", "Unmatched quote"},
        {"A = 1 '", "Unmatched quote"},
        {"A = 'x''", "Unmatched quote"},
        {"'", "Unmatched quote"},
        {"'''", "Unmatched quote"},
        {"A # 1", "Invalid symbol in parameter/identificator/reserved word"},
        {"A = 1; B = 2", "Invalid symbol in parameter/identificator/reserved word"},
        {"!A", "Invalid symbol in parameter/identificator/reserved word"},
        {"[A] = 1", "Invalid symbol in parameter/identificator/reserved word"},
        {"Caf\xE9 = 1", "Invalid symbol in parameter/identificator/reserved word"},
        {"A\x01= 1", "Invalid symbol in parameter/identificator/reserved word"},
        {"a$b = 1", "Parameter a$b is not valid identifier"},
        {"A = $", "Parameter $ is not valid identifier"},
        {"where(x)", "Unsupported function WHERE in query"},
        {"A like('x')", "Unsupported function LIKE in query"},
        {"count(*)", "Symbol * is not supported in aggregate function argument"},
        {"sum(a, b)", "Symbol , is not supported in aggregate function argument"},
        {"max(a >= 1)", "Symbol > is not supported in aggregate function argument"},
        {"min(-1)", "Symbol - is not supported in aggregate function argument"},
        {"avg((a))", "Symbol ( is not supported in aggregate function argument"},
        {"(A = 1", "Unmatched parentheses"},
        {"A = 1)", "Unmatched parentheses"},
        {"count(a))", "Unmatched parentheses"},
        // Errors in the stream come before the parenthesis check at the end.
        {"(A = 'x", "Unmatched quote"},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(TokenizeError(c.text), c.tokens) << "text: " << c.text;
}

// Checks two things: the error is caught as ETallyError, and its text equals the bare message
// constant, with nothing put before it.
TEST(Tokenize, ErrorsAreDatabaseErrorsWithoutPrefix) {
    TTallyParser parser;
    try {
        parser.Tokenize("A = 'x");
        // FAIL ends the test here if Tokenize returned without throwing.
        FAIL() << "no error";
    } catch (const ETallyError& e) {
        EXPECT_STREQ(e.what(), msg::UnmatchedQuote);
    }
}

// IsReservedWord takes its argument by non-const reference and upper-cases it when it matches. The
// check after each call relies on this.
TEST(IsReservedWord, MatchesAnyCaseAndUpperCases) {
    for (const char* w :
         {"select", "From",  "WHERE", "as",  "and", "or",  "not", "null", "join",  "left",     "on",
          "like",   "group", "by",    "sum", "max", "min", "avg", "true", "false", "distinct", "Count"}) {
        std::string text = w;
        EXPECT_TRUE(IsReservedWord(text)) << w;
        std::string upper = w;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text, upper);
    }
    // Words that do not match must come back unchanged. This includes the empty text, a prefix
    // ("an") and extended forms ("countx", "Lefty").
    for (const char* w : {"", "Lefty", "ORDER", "IS", "IN", "countx", "an"}) {
        std::string text = w;
        EXPECT_FALSE(IsReservedWord(text)) << w;
        EXPECT_EQ(text, w);
    }
}

// Forwards to KindName so condition operands use the same kind tags as token lists.
std::string KindOf(TTallyTokenKind k) {
    return KindName(k);
}

// Renders a condition operator as the text that produced it; "?" for an operator not listed.
std::string OperatorName(TTallyOperator op) {
    switch (op) {
    case opEqual:
        return "=";
    case opGreater:
        return ">";
    case opLess:
        return "<";
    case opGreaterEqual:
        return ">=";
    case opLessEqual:
        return "<=";
    case opNotEqual:
        return "<>";
    case opLike:
        return "LIKE";
    case opStarEqual:
        return "*=";
    }
    return "?";
}

// Renders an operand as "qualifier.text/kind". For example ("t", "A", tkIdentifier) gives
// "t.A/id", and an empty qualifier gives "A/id".
std::string Operand(const std::string& qualifier, const std::string& text, TTallyTokenKind kind) {
    return (qualifier.empty() ? "" : qualifier + ".") + text + "/" + KindOf(kind);
}

// Conditions as "left op right" separated by "; ", then "-> result".
std::string Parse(const std::string& text, size_t first = 0) {
    // The text is tokenized first; ParseConditions then reads the stored tokens, starting at index
    // first.
    TTallyParser parser;
    parser.Tokenize(text);
    TTallyConditions conds;
    // The returned index is the position of BY when GROUP BY ends the list, otherwise 0. In "A = 1
    // GROUP BY X" the tokens are A, =, 1, GROUP, BY, so the result is 4.
    const size_t result = parser.ParseConditions(conds, first);
    std::string out;
    for (const TTallyCField& c : conds) {
        if (!out.empty()) out += "; ";
        out += Operand(c.LeftQualifier, c.LeftName, c.LeftKind) + " " + OperatorName(c.Operator) + " " +
               Operand(c.RightQualifier, c.RightText, c.RightKind);
        // ParseConditions fills only names, qualifiers, kinds and the operator; Literal and Mask
        // stay empty.
        EXPECT_TRUE(c.Literal.empty());
        EXPECT_EQ(c.Mask, nullptr);
    }
    return out + " -> " + std::to_string(result);
}

// One table row: the condition text and its expected rendering, ending in "-> result".
struct ParseCase {
    std::string text;
    std::string parsed;
};

// Trace of "A = 1 and B = 2 group by ) ( OR": the tokens A = 1 and B = 2 group by take indices 0
// to 8. BY is at 8, so the result is 8, and the tokens ") ( OR" are never checked.
TEST(ParseConditions, Conditions) {
    const std::vector<ParseCase> cases = {
        {"", " -> 0"},
        {"A = 1", "A/id = 1/num -> 0"},
        {"ABANumber like '021*' and BankName LIKE \"FIRST*\"",
         "ABANumber/id LIKE 021*/str; BankName/id LIKE FIRST*/str -> 0"},
        {"a = 1 and b like 'x*'", "a/id = 1/num; b/id LIKE x*/str -> 0"},
        {"A > 1 AND A < 2 AND A >= 3 AND A <= 4 AND A <> 5 AND A *= 6",
         "A/id > 1/num; A/id < 2/num; A/id >= 3/num; A/id <= 4/num; A/id <> 5/num; A/id *= 6/num -> 0"},
        {"Amount > -5", "Amount/id > -5/num -> 0"},
        {"Amount > - 5", "Amount/id > -5/num -> 0"},
        {"Amount > -1.5", "Amount/id > -1.5/num -> 0"},
        {"Name = 'O''Brien'", "Name/id = O'Brien/str -> 0"},
        {"'Left' = 'x'", "Left/str = x/str -> 0"},
        {"BankCity = BankState", "BankCity/id = BankState/id -> 0"},
        {"t.A = u.B", "t.A/id = u.B/id -> 0"},
        {"t.A = u.-5", "t.A/id = u.-5/num -> 0"},
        {"Flag = TRUE and F = false and N = Null",
         "Flag/id = TRUE/true; F/id = FALSE/false; N/id = NULL/null -> 0"},
        // Running out of tokens ends the list; an unfinished condition is dropped.
        {"A = 1 AND", "A/id = 1/num -> 0"},
        {"A = 1 AND B", "A/id = 1/num -> 0"},
        {"A = 1 AND t.", "A/id = 1/num -> 0"},
        {"A =", " -> 0"},
        {"A = u.", " -> 0"},
        {"A", " -> 0"},
        // GROUP BY ends the list at the index of BY; what follows is not read.
        {"A = 1 GROUP BY X", "A/id = 1/num -> 4"},
        {"A = 1 and B = 2 group by ) ( OR", "A/id = 1/num; B/id = 2/num -> 8"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Parse(c.text), c.parsed) << "text: " << c.text;
}

// "SELECT * FROM T WHERE" are tokens 0 to 4, so a start of 5 begins at A.
TEST(ParseConditions, StartsAtTheGivenToken) {
    EXPECT_EQ(Parse("SELECT * FROM T WHERE A = 1 AND B <> 'x'", 5), "A/id = 1/num; B/id <> x/str -> 0");
    // A start past the last token gives no conditions and a result of 0.
    EXPECT_EQ(Parse("A = 1", 7), " -> 0");
}

// ParseConditions adds after the entries already in the list rather than clearing it, so the
// hand-made entry "A" stays first.
TEST(ParseConditions, AppendsToTheGivenList) {
    TTallyParser parser;
    parser.Tokenize("B = 2");
    TTallyConditions conds;
    conds.emplace_back();
    conds.back().LeftName = "A";
    EXPECT_EQ(parser.ParseConditions(conds), 0u);
    ASSERT_EQ(conds.size(), 2u);
    EXPECT_EQ(conds[0].LeftName, "A");
    EXPECT_EQ(conds[1].LeftName, "B");
}

// OR, NOT, parentheses, arithmetic, a constant on the left, missing connectives and aggregates all
// fall outside the condition grammar. Each one must raise the comparison error.
TEST(ParseConditions, GrammarErrors) {
    for (const char* text : {
             "A = 1 OR B = 2",
             "NOT A = 1",
             "(A = 1)",
             "A = 1 AND (B = 2)",
             "A = 1 AND NOT B = 2",
             "A 1",
             "A LIKE LIKE",
             "A = = 1",
             "1 = A",
             "NULL = A",
             "A = 1 B = 2",
             "A = 1 AND AND B = 2",
             "A = B + 1",
             "A = +5",
             "A = -B",
             "A = -'5'",
             "A = -",
             "A = *",
             "A = (1)",
             "A = 1 GROUP",
             "A = 1 GROUP X",
             "A = 1 BY",
             "A = 1,",
             "count(x) = 1",
         }) {
        TTallyParser parser;
        parser.Tokenize(text);
        TTallyConditions conds;
        try {
            parser.ParseConditions(conds);
            // ADD_FAILURE records the problem but continues with the remaining texts.
            ADD_FAILURE() << "no error for: " << text;
        } catch (const ETallyError& e) {
            EXPECT_STREQ(e.what(), msg::ComparisonError) << text;
        }
    }
}

// TTallyCField owns its Mask through a unique pointer. Moving the field, by construction or by
// assignment, must carry the mask along with the names.
TEST(TTallyCField, MovesItsMask) {
    TTallyCField a;
    a.LeftName = "A";
    a.Mask = std::make_unique<TTallyMask>("x*");
    TTallyCField b(std::move(a));
    ASSERT_NE(b.Mask, nullptr);
    // The moved mask still works: "x*" matches "XY" because matching ignores case.
    EXPECT_TRUE(b.Mask->Matches("XY"));
    TTallyCField c;
    c = std::move(b);
    EXPECT_EQ(c.LeftName, "A");
    ASSERT_NE(c.Mask, nullptr);
}

} // namespace
