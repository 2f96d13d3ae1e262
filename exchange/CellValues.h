// Conversion between CSV cells (UTF-8, locale-independent) and the stored values of a table image.
#pragma once
#include "engine/TallyCursor.h"
#include "engine/TallyTypes.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace exchange {

// A failure the tool reports as one line on stderr; the message is that line.
class TToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The most a string field can hold in an image, whatever its declared length: the reader refuses more.
inline constexpr uint32_t kMaxHeapText = 8191;
// The most a table comment can hold (its stored length is a signed 16-bit number).
inline constexpr uint32_t kMaxComment = 32767;

// UTF-8 to Windows-1252, refusing characters the code page lacks, malformed UTF-8 and, unless
// `allowZero`, the NUL character (texts are stored zero-terminated, so it would cut them).
// Returns false with `problem` describing the first offending character.
bool Utf8ToCp1252(std::string_view utf8, std::string& out, std::string& problem, bool allowZero = false);

// A header cell "Name:Type" as a field definition (the name in Windows-1252). Type is the image's type
// character with its digits: "0"-"9", "A"-"Z" short strings; "s<digits>" string ("s" alone = 100);
// l i e b f c d v t a; o m r g BLOB kinds. Throws TToolError with the reason.
tally::TTallyFieldDef ParseHeaderCell(std::string_view cell);
// `text` as a message shows it: control characters, which would cut the message short or act on the
// terminal, written as \xNN.
std::string Shown(std::string_view text);
// The type part of a field's header cell, as ParseHeaderCell reads it ("s" always with its length).
std::string TypeText(const tally::TTallyField& f);
// A short description of a field's kind for people ("short string, length 9", "date").
std::string FieldKindText(const tally::TTallyField& f);

// Converts one cell into the value of field `field` of `rec`. Throws TToolError with a reason that
// does not name the line or field (the caller adds them).
void StoreCell(tally::TTallyCursor& store, tally::TTallyRecord& rec, int field, std::string_view cell);
// The cell text of a value in a record slot. Throws TToolError for a stored value no cell can show.
std::string CellText(const uint8_t* slot, const tally::TTallyField& f);

std::string Base64Encode(const uint8_t* data, size_t size);
bool Base64Decode(std::string_view text, std::string& out);

} // namespace exchange
