// The field objects of an open dataset, the dataset-facing field types and the tagged values that
// searches take and lookups give.
#pragma once
#include "engine/TallyTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tally {

class TTallyDataset;

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// The dataset-facing type of a column.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftLargeint,
    ftBlob,
    ftMemo,
    ftFmtMemo,
    ftGraphic,
};
TFieldType PlatformFieldType(TTallyFieldType t);

// A tagged value for LocateByKey / LookupByKey: unassigned and null stay distinct from empty text.
struct TUnassigned {
    bool operator==(const TUnassigned&) const = default;
};
struct TNull {
    bool operator==(const TNull&) const = default;
};
using TVariant = std::variant<TUnassigned, TNull, bool, int64_t, double, std::string>;
std::string VariantAsText(const TVariant& v);

// A field object of an open dataset: reads the current record's value (or the record being filtered).
class TTallyDataField {
  public:
    TTallyDataField(TTallyDataset& ds, int index, const TTallyField& desc);

    const std::string& FieldName() const { return name_; }
    const std::string& DisplayLabel() const { return name_; }
    int Index() const { return index_; } // position in the record, from 0
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TAlignment Alignment = taLeftJustify;
    std::string DisplayFormat;
    bool ReadOnly = false;

    bool IsNull() const;
    std::string AsString() const;    // value as text (Windows-1252 bytes)
    std::string DisplayText() const; // with DisplayFormat applied
    int64_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TVariant AsVariant() const;
    // Writing: refused unless the dataset is being edited or inserted (or a key is being set).
    void SetAsString(std::string_view text);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void Clear(); // the zero or empty value
    // Stores a text into `value` (this field's place in a slot) without the state and read-only checks:
    // for the dataset's own assignments, such as default values.
    void AssignText(uint8_t* value, std::string_view text);
    // A new record's value: this text, else the descriptor's DefaultValue ("TODAY", "NOW", "UNICOD"
    // or a text assigned as the field's text).
    std::string DefaultExpression;

    // Null rule and text of this field in any slot (the grid reads rows without moving).
    bool IsNullIn(const uint8_t* slot) const;
    std::string TextOf(const uint8_t* slot, bool display) const;
    const TTallyField& Desc() const;

  private:
    friend class TTallyBlobStream;
    const uint8_t* Slot() const;
    uint8_t* WritableValue(); // the value in the record being edited, after the state checks
    TTallyDataset& ds_;
    int index_;
    std::string name_;
    TFieldType type_;
    int size_;
};

} // namespace tally
