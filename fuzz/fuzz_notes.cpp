// Feeds arbitrary bytes to the notes file reader. Whatever it reads must write out, read back completely
// and write the same bytes again.
#include "notes/NotesFile.h"

#include <cstdint>
#include <cstdlib>

using namespace tellary::notes;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TNotesData first = ReadNotes(bytes);
    const int texts = static_cast<int>(first.Sheet.TextStyles.size());
    for (const TParagraph& p : first.Paragraphs) {
        Check(p.Style >= 0 && p.Style < static_cast<int>(first.Sheet.ParaStyles.size()));
        Check(p.List == -1 || first.Sheet.ValidList(p.List));
        for (const TRun& r : p.Runs)
            Check(r.Style >= 0 && r.Style < texts && !r.Text.isEmpty());
    }
    const QByteArray written = WriteNotes(first);
    bool complete = false;
    const TNotesData second = ReadNotes(written, &complete);
    Check(complete);
    Check(WriteNotes(second) == written);

    // Dropping unused styles keeps every index sound.
    TNotesData compact = second;
    DeleteUnusedStyles(compact);
    Check(ReadNotes(WriteNotes(compact), &complete).Paragraphs.size() == compact.Paragraphs.size() &&
          complete);
    return 0;
}
