// Engine text to and from QString through the engine's Windows-1252 table.
#include "ui/EngineText.h"

#include "engine/Win1252.h"

namespace tellary {

QString FromEngineText(std::string_view text) {
    return QString::fromStdU16String(tally::cp1252::ToUtf16(text));
}

namespace {

// Each character's code-page byte, or -1 where it has none.
template <class Visit> void ForEachCodePageByte(const QString& text, Visit visit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        // A surrogate pair is one character; a lone surrogate is malformed and has no form either.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (!visit(tally::cp1252::FromUnicode(cp))) return;
    }
}

} // namespace

std::string ToEngineText(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    ForEachCodePageByte(text, [&out](int b) {
        out += b < 0 ? '?' : static_cast<char>(b);
        return true;
    });
    return out;
}

bool HasEngineForm(const QString& text) {
    bool all = true;
    ForEachCodePageByte(text, [&all](int b) { return all = b >= 0; });
    return all;
}

} // namespace tellary
