// The prepared conditions of a filter as the per-record loops use them, and what the reader can test
// of them before it builds a record.
#pragma once
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"
#include "engine/TallyExp.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <cstring>
#include <string>
#include <vector>

namespace tally {

// Whether fields of the two types may be compared with each other.
bool SameGroup(TTallyFieldType a, TTallyFieldType b);

// A LIKE mask that is a plain text followed by stars matches exactly the texts that begin with that
// text, ignoring case; such conditions on text fields are tested in place, without a text view.
bool PlainPrefixMask(const std::string& mask, std::string& upperPrefix);

// The whole-text test (TTallyCursor::TTextTest) that equality with `value` (of `field`, at the store's
// field `index`) makes where CompareValues, case-sensitive, compares byte for byte: a short string
// compared by code, or a heap text that is there and not empty (a missing one equals only a missing one,
// which the test cannot tell from an empty one). False where there is none.
bool EqualityTest(const TTallyField& field, size_t index, const uint8_t* value,
                  TTallyCursor::TTextTest& test);

// Whether every record that passes `now` passes `before`: each earlier condition is still there, as it
// was or, for a LIKE with a plain prefix, with a longer prefix (one more character typed).
bool Narrows(const TTallyConditions& now, const TTallyConditions& before);

// The prepared conditions as the per-record loops use them: descriptors, literal values and masks
// looked up once, so that a record costs only the tests themselves. Conditions are tested in order and
// the first failing one decides, as EvaluateFilter does.
class FilterPlan {
  public:
    FilterPlan(const TTallyDataset& ds, const TTallyCursor& store, const TTallyConditions& conditions,
               const std::vector<const uint8_t*>& literals);

    // Whether some record could make the plan raise: fields of types that cannot be compared, or a LIKE on
    // a date-time, whose text an empty value has none of. Conditions are tested in order, so a plan that
    // may raise is run whole on every record, never cut short by a later condition's byte test.
    bool MayRaise() const;

    // Conditions of the plan on text bytes that the reader can test before it builds a record (see
    // TTallyCursor::LoadQueryTests): LIKE with a plain prefix, and comparisons of a text with a literal.
    std::vector<TTallyCursor::TTextTest> TextTests() const;

    bool Passes(const TTallyRecord& rec) {
        const uint8_t* data = rec.Data;
        for (const Step& st : steps_) {
            switch (st.Kind) {
            case kFail:
                return false;
            case kPass:
                continue;
            case kPrefixShort:
                if (!HasShortPrefix(data + st.Left->Offset, st.Room, st.Prefix)) return false;
                continue;
            case kPrefixHeap:
                if (!HasPrefix(SlotText(data + st.Left->Offset), static_cast<size_t>(-1), st.Prefix))
                    return false;
                continue;
            case kLike:
                if (!st.Mask->Matches(ValueTextView(data, *st.Left, fs_, scratch_))) return false;
                continue;
            case kTypesDiffer:
                ds_.Raise(msg::TypesNotEqual);
            case kCompareFields:
                if (!Holds(st.Op,
                           CompareValues(data + st.Left->Offset, data + st.Right->Offset, *st.Left, ci_)))
                    return false;
                continue;
            case kCompare:
                // Equality needs no order: texts of different lengths are told apart without collating.
                if (st.Op == opEqual || st.Op == opNotEqual) {
                    if (ValuesEqual(data + st.Left->Offset, st.Literal, *st.Left, ci_) != (st.Op == opEqual))
                        return false;
                } else if (!Holds(st.Op, CompareValues(data + st.Left->Offset, st.Literal, *st.Left, ci_))) {
                    return false;
                }
                continue;
            }
        }
        return true;
    }

  private:
    enum StepKind : uint8_t {
        kFail,
        kPass,
        kLike,
        kPrefixShort,
        kPrefixHeap,
        kTypesDiffer,
        kCompareFields,
        kCompare
    };
    struct Step {
        StepKind Kind = kFail;
        TTallyOperator Op = opEqual;
        size_t Field = 0; // Left's index
        const TTallyField* Left = nullptr;
        const TTallyField* Right = nullptr;
        const uint8_t* Literal = nullptr;
        const TTallyMask* Mask = nullptr;
        std::string Prefix; // upper-cased
        size_t Room = 0;    // bytes a short string may take
    };

    // Whether the text (ending at a zero or after `room` bytes; null is empty) begins with the prefix,
    // ignoring case as the mask does.
    static bool HasPrefix(const char* text, size_t room, const std::string& upperPrefix) {
        const size_t n = upperPrefix.size();
        if (n == 0) return true;
        if (!text || n > room) return false;
        const unsigned char* up = cp1252::UpperTable();
        for (size_t i = 0; i < n; ++i) {
            const auto ch = static_cast<unsigned char>(text[i]);
            if (ch == 0 || up[ch] != static_cast<unsigned char>(upperPrefix[i])) return false;
        }
        return true;
    }

    // The same for a short string: its room in the slot may be read whole, so the test needs no early
    // exit (a zero ending the text never equals a prefix character).
    static bool HasShortPrefix(const uint8_t* text, size_t room, const std::string& upperPrefix) {
        const size_t n = upperPrefix.size();
        if (n > room) return false;
        const unsigned char* up = cp1252::UpperTable();
        unsigned diff = 0;
        for (size_t i = 0; i < n; ++i)
            diff |= up[text[i]] ^ static_cast<unsigned char>(upperPrefix[i]);
        return diff == 0;
    }

    bool ComparisonTest(const TTallyField& field, size_t index, const uint8_t* value, TTallyOperator op,
                        TTallyCursor::TTextTest& test) const;

    static bool Holds(TTallyOperator op, int r) {
        switch (op) {
        case opEqual:
            return r == 0;
        case opGreater:
            return r > 0;
        case opLess:
            return r < 0;
        case opGreaterEqual:
            return r >= 0;
        case opLessEqual:
            return r <= 0;
        case opNotEqual:
            return r != 0;
        default:
            return true;
        }
    }

    const TTallyDataset& ds_;
    const TFormatSettings& fs_;
    const bool ci_;
    std::vector<Step> steps_;
    std::string scratch_;
};

} // namespace tally
