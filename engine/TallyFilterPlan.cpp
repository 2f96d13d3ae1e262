// The prepared conditions of a filter: building the plan from the conditions, and the tests on text
// bytes it hands the reader.
#include "engine/TallyFilterPlan.h"

namespace tally {

// Equal types always match. Otherwise integer, auto-increment, date and time form one group, and
// float, currency and date-time form another. So a date may be compared with an integer but not
// with a date-time, and every other type matches only itself.
bool SameGroup(TTallyFieldType a, TTallyFieldType b) {
    if (a == b) return true;
    auto intGroup = [](TTallyFieldType t) {
        return t == vftInteger || t == vftAutoInc || t == vftDate || t == vftTime;
    };
    auto floatGroup = [](TTallyFieldType t) { return t == vftFloat || t == vftCurrency || t == vftDateTime; };
    return (intGroup(a) && intGroup(b)) || (floatGroup(a) && floatGroup(b));
}

// Only trailing stars are stripped, so a mask with none, such as "ab", is refused. "ab*%" yields
// "AB", while "a?b*" and "a*b*" are refused. A mask of stars alone yields an empty prefix and
// true.
bool PlainPrefixMask(const std::string& mask, std::string& upperPrefix) {
    size_t end = mask.size();
    while (end > 0 && (mask[end - 1] == '*' || mask[end - 1] == '%'))
        --end;
    if (end == mask.size()) return false;
    for (size_t i = 0; i < end; ++i)
        if (mask[i] == '*' || mask[i] == '%' || mask[i] == '?' || mask[i] == '_' || mask[i] == '\0')
            return false;
    const unsigned char* up = cp1252::UpperTable();
    upperPrefix.resize(end);
    for (size_t i = 0; i < end; ++i) {
        upperPrefix[i] = static_cast<char>(up[static_cast<unsigned char>(mask[i])]);
        // A prefix byte that upper-cases to zero would equal the zero padding a shorter short
        // string in HasShortPrefix, so such a mask is refused.
        if (upperPrefix[i] == 0) return false;
    }
    return true;
}

bool EqualityTest(const TTallyField& field, size_t index, const uint8_t* value,
                  TTallyCursor::TTextTest& test) {
    if (field.FieldType == vftShortString && field.CompareByLength != 1) {
        const char* text = reinterpret_cast<const char*>(value);
        // The short literal ends at its first zero or after Size bytes, whichever comes first.
        test = {index, std::string(text, strnlen(text, field.Size)), true, {}};
        return true;
    }
    if (field.FieldType == vftString) {
        const char* text = SlotText(value);
        if (text == nullptr || *text == 0) return false;
        test = {index, text, true, {}};
        return true;
    }
    return false;
}

FilterPlan::FilterPlan(const TTallyDataset& ds, const TTallyCursor& store, const TTallyConditions& conditions,
                       const std::vector<const uint8_t*>& literals)
    : ds_(ds), fs_(ds.FormatSettings()), ci_(ds.FilterCaseInsensitive()) {
    // Each condition becomes one step, in the same order. The kind is chosen once here, so Passes
    // only switches on it.
    steps_.reserve(conditions.size());
    for (size_t i = 0; i < conditions.size(); ++i) {
        const TTallyCField& c = conditions[i];
        Step st;
        st.Op = c.Operator;
        // A left side that is not a field fails every record that reaches it.
        if (c.LeftField < 0) {
            st.Kind = kFail;
        } else {
            st.Field = static_cast<size_t>(c.LeftField);
            st.Left = &store.Fields()[st.Field];
            if (c.Operator == opLike) {
                st.Mask = c.Mask.get();
                st.Kind = kLike;
                if (!st.Mask) {
                    st.Kind = kFail;
                } else if ((st.Left->FieldType == vftShortString || st.Left->FieldType == vftString) &&
                           PlainPrefixMask(c.RightText, st.Prefix)) {
                    // The mask was compiled from the right operand's text (see PrepareFilter).
                    st.Kind = st.Left->FieldType == vftShortString ? kPrefixShort : kPrefixHeap;
                    // A fixed Size is used where the field has one, otherwise Length plus one; for
                    // example, Length 20 gives 21 bytes.
                    st.Room = st.Left->Size ? st.Left->Size : st.Left->Length + 1;
                }
            } else if (c.Operator == opStarEqual) {
                // Nothing is compared, but a field operand must still be of a comparable type.
                st.Kind = kPass;
                // A literal right operand is not checked here; only a field operand's type group
                // can turn this step into kTypesDiffer.
                if (c.RightField >= 0 &&
                    !SameGroup(st.Left->FieldType,
                               store.Fields()[static_cast<size_t>(c.RightField)].FieldType))
                    st.Kind = kTypesDiffer;
            } else if (c.RightField >= 0) {
                st.Right = &store.Fields()[static_cast<size_t>(c.RightField)];
                st.Kind = SameGroup(st.Left->FieldType, st.Right->FieldType) ? kCompareFields : kTypesDiffer;
            } else {
                // Literals are indexed like the conditions, and a shorter list leaves the later
                // conditions unprepared.
                st.Literal = i < literals.size() ? literals[i] : nullptr;
                st.Kind = st.Literal ? kCompare : kFail; // not prepared: nothing to compare with
            }
        }
        steps_.push_back(std::move(st));
        // Building stops at the first failing step, so the plan can hold fewer steps than there
        // are conditions.
        if (steps_.back().Kind == kFail) break; // no later condition is ever reached
    }
}

bool FilterPlan::MayRaise() const {
    for (const Step& st : steps_)
        if (st.Kind == kTypesDiffer || (st.Kind == kLike && st.Left->FieldType == vftDateTime)) return true;
    return false;
}

std::vector<TTallyCursor::TTextTest> FilterPlan::TextTests() const {
    std::vector<TTallyCursor::TTextTest> tests;
    TTallyCursor::TTextTest test;
    for (const Step& st : steps_) {
        // An empty prefix, from a mask of stars only, accepts every text, so no test is made for
        // it.
        if ((st.Kind == kPrefixShort || st.Kind == kPrefixHeap) && !st.Prefix.empty())
            tests.push_back({st.Field, st.Prefix, false, {}});
        else if (st.Kind == kCompare &&
                 ((st.Op == opEqual && !ci_ && EqualityTest(*st.Left, st.Field, st.Literal, test)) ||
                  ComparisonTest(*st.Left, st.Field, st.Literal, st.Op, test)))
            tests.push_back(std::move(test)); // an exact equality where it can, else the ordered comparison
    }
    return tests;
}

// The test on a short or heap string's text that comparing the value with `value` makes, ordered as
// CompareValues orders them. A heap literal must be there and not empty: a missing value orders before
// it exactly as an empty text does, which the test cannot tell apart.
bool FilterPlan::ComparisonTest(const TTallyField& field, size_t index, const uint8_t* value,
                                TTallyOperator op, TTallyCursor::TTextTest& test) const {
    std::string literal;
    bool byLength = false;
    if (field.FieldType == vftShortString) {
        const char* text = reinterpret_cast<const char*>(value);
        literal.assign(text, strnlen(text, field.Size));
        byLength = field.CompareByLength == 1;
    } else if (field.FieldType == vftString) {
        const char* text = SlotText(value);
        if (text == nullptr || *text == 0) return false;
        literal = text;
    } else {
        return false;
    }
    test = {};
    test.Field = index;
    // The closure owns its literal text, so the test does not depend on the literal pointers after
    // it is built.
    test.Accepts = [literal = std::move(literal), byLength, op, ci = ci_](std::string_view text) {
        // Equality and inequality use EqualFieldText alone, so ordering by length never applies to
        // them.
        if (op == opEqual || op == opNotEqual)
            return EqualFieldText(text.data(), text.size(), literal.data(), literal.size(), ci) ==
                   (op == opEqual);
        // Short strings compared by length are ordered first by size. For example, "ZZ" is less
        // than the literal "AAA" because 2 < 3, whatever the bytes are.
        if (byLength && text.size() != literal.size())
            return Holds(op, text.size() < literal.size() ? -1 : 1);
        return Holds(op, CompareFieldText(text.data(), text.size(), literal.data(), literal.size(), ci));
    };
    return true;
}

bool Narrows(const TTallyConditions& now, const TTallyConditions& before) {
    // Every condition in `before` must find one in `now` that agrees on everything except,
    // possibly, the right text. Extra conditions in `now` only narrow further, and an empty
    // `before` always narrows.
    for (const TTallyCField& o : before) {
        bool kept = false;
        for (const TTallyCField& n : now) {
            if (n.LeftKind != o.LeftKind || n.LeftName != o.LeftName || n.LeftQualifier != o.LeftQualifier ||
                n.Operator != o.Operator || n.RightKind != o.RightKind ||
                n.RightQualifier != o.RightQualifier)
                continue;
            if (n.RightText == o.RightText) {
                kept = true;
            } else if (n.Operator == opLike && n.RightKind == tkString) {
                std::string longer, shorter;
                kept = PlainPrefixMask(n.RightText, longer) && PlainPrefixMask(o.RightText, shorter) &&
                       longer.compare(0, shorter.size(), shorter) == 0;
            }
            if (kept) break;
        }
        if (!kept) return false;
    }
    return true;
}

} // namespace tally
