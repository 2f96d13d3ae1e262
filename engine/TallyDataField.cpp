// Field objects: a column's value in the current record (or the one being filtered) as text, number,
// flag or tagged value.
#include "engine/TallyConst.h"
#include "engine/TallyDates.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <charconv>
#include <cstdlib>

namespace tally {

// Both short and long engine strings map to ftString, and any engine type not listed here maps to
// ftUnknown.
TFieldType PlatformFieldType(TTallyFieldType t) {
    switch (t) {
    case vftSmallInt:
        return ftSmallint;
    case vftInteger:
        return ftInteger;
    case vftLargeInt:
        return ftLargeint;
    case vftBoolean:
        return ftBoolean;
    case vftFloat:
        return ftFloat;
    case vftCurrency:
        return ftCurrency;
    case vftDate:
        return ftDate;
    case vftTime:
        return ftTime;
    case vftDateTime:
        return ftDateTime;
    case vftAutoInc:
        return ftAutoInc;
    case vftShortString:
    case vftString:
        return ftString;
    case vftBlob:
        return ftBlob;
    case vftMemo:
        return ftMemo;
    case vftFmtMemo:
        return ftFmtMemo;
    case vftGraphic:
        return ftGraphic;
    default:
        return ftUnknown;
    }
}

namespace {
// Float text in the given std::to_chars form with the format settings' decimal separator; the process
// locale plays no part.
std::string FormatWithSeparator(double v, std::chars_format form, int precision, char decimalSeparator) {
    char buf[400]; // the largest double has 309 integer digits
    // r.ptr marks the end of the written characters; to_chars writes no terminator, so the string
    // is built from the range.
    auto r = std::to_chars(buf, buf + sizeof buf, v, form, precision);
    std::string s(buf, r.ptr);
    // to_chars always writes '.' whatever the locale, so it is swapped afterwards: 1.5 with ','
    // becomes "1,5".
    for (char& c : s)
        if (c == '.') c = decimalSeparator;
    return s;
}
// The general float form of a field's AsString: up to 15 significant digits.
std::string FormatFloatGeneral(double v, char sep) {
    // With 15 significant digits 0.1 stays "0.1", while 1e20 switches to exponent form, "1e+20".
    return FormatWithSeparator(v, std::chars_format::general, 15, sep);
}
// Currency display: two decimals.
std::string FormatCurrency(double v, char sep) {
    // Fixed form always shows two decimals: 2.5 gives "2.50".
    return FormatWithSeparator(v, std::chars_format::fixed, 2, sep);
}
} // namespace

// Unassigned and null both give empty text, and doubles always use '.' here, not the dataset's
// format settings.
std::string VariantAsText(const TVariant& v) {
    struct V {
        std::string operator()(const TUnassigned&) const { return {}; }
        std::string operator()(const TNull&) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return FormatFloat6(d, '.'); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(V{}, v);
}

// Name, platform type and length are copied once; Desc() re-reads the descriptor from the
// dataset's current store by index on every call.
TTallyDataField::TTallyDataField(TTallyDataset& ds, int index, const TTallyField& desc)
    : ds_(ds), index_(index), name_(desc.Name), type_(PlatformFieldType(desc.FieldType)),
      size_(static_cast<int>(desc.Length)) {}

// Needs a loaded store whose field list covers index_; the descriptor comes from whatever store
// the dataset holds now.
const TTallyField& TTallyDataField::Desc() const {
    return ds_.store_->Fields()[static_cast<size_t>(index_)];
}

// ActiveSlot chooses among the edit buffer, the record being filtered and the current row; it
// returns null when none applies.
const uint8_t* TTallyDataField::Slot() const {
    // Without records (and outside filtering and inserting) there is no value to read.
    if (ds_.view_.empty() && !(ds_.state_ == dsFilter && ds_.filterRecord_) && ds_.editBuf_.empty())
        return nullptr;
    return ds_.ActiveSlot();
}

// Blob kinds count as null with no text or zero length, and strings only with no text. Numbers,
// booleans, times and autoinc are never null, so zero is a value. Every other type is null only
// when all Size bytes are zero.
bool TTallyDataField::IsNullIn(const uint8_t* slot) const {
    if (!slot) return true;
    const TTallyField& d = Desc();
    const uint8_t* v = slot + d.Offset;
    switch (d.FieldType) {
    case vftBlob:
    case vftMemo:
    case vftFmtMemo:
    case vftGraphic:
        return SlotText(v) == nullptr || SlotBlobLength(v) == 0;
    case vftString:
        return SlotText(v) == nullptr;
    case vftSmallInt:
    case vftInteger:
    case vftBoolean:
    case vftFloat:
    case vftCurrency:
    case vftTime:
    case vftAutoInc:
        return false;
    default:
        for (uint32_t i = 0; i < d.Size; ++i)
            if (v[i]) return false;
        return true;
    }
}

bool TTallyDataField::IsNull() const {
    return IsNullIn(Slot());
}

std::string TTallyDataField::TextOf(const uint8_t* slot, bool display) const {
    if (IsNullIn(slot)) return {};
    const TTallyField& d = Desc();
    const uint8_t* v = slot + d.Offset;
    const TFormatSettings& fs = ds_.fs_;
    switch (d.FieldType) {
    case vftBoolean:
        // The flag is stored as int16, and any nonzero value reads as "True".
        return ReadAt<int16_t>(v) != 0 ? "True" : "False";
    case vftFloat:
        // Only the display form honours DisplayFormat (CreateFields gives float fields
        // "0.######"); AsString always uses the 15-digit general form.
        if (display && !DisplayFormat.empty()) return FormatFloat6(ReadAt<double>(v), fs.DecimalSeparator);
        return FormatFloatGeneral(ReadAt<double>(v), fs.DecimalSeparator);
    case vftCurrency:
        // Currency displays with two decimals, "2.50", but its AsString is the general form,
        // "2.5".
        if (display) return FormatCurrency(ReadAt<double>(v), fs.DecimalSeparator);
        return FormatFloatGeneral(ReadAt<double>(v), fs.DecimalSeparator);
    case vftBlob:
        // The display shows a placeholder, while AsString copies exactly SlotBlobLength bytes, so
        // zero bytes inside the value are kept.
        return display ? "(BLOB)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftGraphic:
        return display ? "(GRAPHIC)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftMemo:
        return display ? "(MEMO)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftFmtMemo:
        return display ? "(FMTMEMO)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftTime:
        // Midnight is a value, not an absent time (unlike ValueAsText, which gives it no text).
        return FormatTime(ReadAt<int32_t>(v), fs.LongTimeFormat);
    case vftDateTime: {
        double t = ReadAt<double>(v);
        // Values below 86400000, and NaN (the negated comparison is true for NaN), give empty text
        // instead of a formatted date-time.
        if (!(t >= 86400000.0)) return {};
        return ValueAsText(slot, d, fs);
    }
    default:
        return ValueAsText(slot, d, fs);
    }
}

std::string TTallyDataField::AsString() const {
    return TextOf(Slot(), false);
}
std::string TTallyDataField::DisplayText() const {
    return TextOf(Slot(), true);
}

// Null gives 0. Floating kinds are truncated toward zero by the cast: 2.9 gives 2 and -2.9 gives
// -2.
int64_t TTallyDataField::AsInteger() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return 0;
    const TTallyField& d = Desc();
    const uint8_t* v = s + d.Offset;
    switch (d.FieldType) {
    case vftSmallInt:
        return ReadAt<int16_t>(v);
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? 1 : 0;
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
        return ReadAt<int32_t>(v);
    case vftLargeInt:
        return ReadAt<int64_t>(v);
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        return static_cast<int64_t>(ReadAt<double>(v));
    default:
        // Text is parsed from its leading decimal digits: "42abc" gives 42 and "abc" gives 0, with
        // no error.
        return std::strtoll(AsString().c_str(), nullptr, 10);
    }
}

double TTallyDataField::AsFloat() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return 0;
    const TTallyField& d = Desc();
    const uint8_t* v = s + d.Offset;
    switch (d.FieldType) {
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        return ReadAt<double>(v);
    case vftShortString:
    case vftString: {
        // Text read with the format settings' separator; blank text counts as zero.
        const std::string text = AsString();
        // Empty or all-space text gives 0; any other text that ParseFloatText rejects throws
        // EConvertError naming the text.
        if (text.find_first_not_of(' ') == std::string::npos) return 0;
        double value = 0;
        if (!ParseFloatText(text, ds_.fs_.DecimalSeparator, value))
            throw EConvertError(Fmt(msg::InvalidFloat, text));
        return value;
    }
    default:
        // Dates, times and integer kinds reach here through AsInteger, so they come back as whole
        // numbers.
        return static_cast<double>(AsInteger());
    }
}

// A text field is true only when its leading digits parse to nonzero, for example "5".
bool TTallyDataField::AsBoolean() const {
    return AsInteger() != 0;
}

// Null becomes TNull. Dates, times, date-times, strings and blobs all come back as AsString text,
// and each As* call reads the slot again.
TVariant TTallyDataField::AsVariant() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return TNull{};
    switch (Desc().FieldType) {
    case vftBoolean:
        return AsBoolean();
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftLargeInt:
        return AsInteger();
    case vftFloat:
    case vftCurrency:
        return AsFloat();
    default:
        return AsString();
    }
}

} // namespace tally
