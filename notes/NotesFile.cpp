// "notes.dat": reader and writer of the notes document, and dropping unused run-time styles.
//
// Layout, version 1. Integers are little-endian; a text is a u32 byte count and that many UTF-8 bytes.
//   magic     "VTNOTES" then the byte 0x1A; u16 version (1); u16 flags (0)
//   text      u32 count; each: text name, text font, u16 size, u8 flags (1 bold, 2 italic, 4 underline,
//             8 hypertext, 16 standard), u32 colour, u32 background colour (0x00BBGGRR, 0x1FFFFFFF none)
//   para      u32 count; each: text name, u8 alignment (0 left, 1 centre, 2 right, 3 justify),
//             u16 left indent, u8 flags (16 standard)
//   list      u32 count; each: text name, u8 flags (16 standard), u32 level count; each level: u8 kind
//             (0 bullet, 1 numbered), text marker font, u16 marker size, i16 first indent, i16 left indent
//   document  u32 background colour; u32 property count; each: text key, text value
//   body      u32 paragraph count; each: u32 paragraph style, i32 list style (-1 none), i32 list id,
//             u8 level, u32 run count; each run: u32 text style, text tag, text
// A reader stops at the first thing that does not fit and keeps what it read before it; a newer
// version is not read at all.
#include "notes/NotesFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tellary::notes {
namespace {

constexpr char kMagic[8] = {'V', 'T', 'N', 'O', 'T', 'E', 'S', 0x1A};
constexpr uint16_t kVersion = 1;
constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4, kHypertext = 8, kStandard = 16;
constexpr int kMaxListLevel = 8;
constexpr int kMaxParaIndent = 10000;
constexpr int kMaxListId = 1 << 20;

class TWriter {
  public:
    QByteArray Out;
    void U8(uint8_t v) { Out.append(static_cast<char>(v)); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        U32(static_cast<uint32_t>(utf8.size()));
        Out.append(utf8);
    }
};

// Every read fails once the data runs out; the caller stops at the first failure.
class TReader {
  public:
    explicit TReader(const QByteArray& in) : in_(in) {}
    size_t Left() const { return static_cast<size_t>(in_.size()) - pos_; }
    bool U8(uint8_t& v) {
        if (Left() < 1) return false;
        v = static_cast<uint8_t>(in_[static_cast<qsizetype>(pos_++)]);
        return true;
    }
    bool U16(uint16_t& v) {
        uint8_t a, b;
        if (!U8(a) || !U8(b)) return false;
        v = static_cast<uint16_t>(a | (b << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t a, b;
        if (!U16(a) || !U16(b)) return false;
        v = a | (static_cast<uint32_t>(b) << 16);
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool I16(int16_t& v) {
        uint16_t u;
        if (!U16(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool Text(QString& s) {
        uint32_t n;
        if (!U32(n) || n > Left()) return false;
        s = QString::fromUtf8(in_.constData() + pos_, static_cast<qsizetype>(n));
        pos_ += n;
        return true;
    }
    // A count of items that each take at least `minBytes`: larger than the data can hold means damage.
    bool Count(uint32_t& n, size_t minBytes) { return U32(n) && n <= Left() / minBytes; }
    bool Bytes(const char* expect, size_t n) {
        if (Left() < n || std::memcmp(in_.constData() + pos_, expect, n) != 0) return false;
        pos_ += n;
        return true;
    }

  private:
    const QByteArray& in_;
    size_t pos_ = 0;
};

// Run texts live inside one paragraph: breaks and the editor's own object marks are not text.
QString RunText(QString s) {
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1 || u == 0)
            c = QLatin1Char(' ');
    }
    return s;
}

bool ReadTextStyle(TReader& r, TTextStyle& s) {
    uint16_t size;
    uint8_t flags;
    if (!r.Text(s.Name) || !r.Text(s.FontName) || !r.U16(size) || !r.U8(flags) || !r.U32(s.Color) ||
        !r.U32(s.BackColor))
        return false;
    s.Size = std::clamp<int>(size, kMinFontSize, kMaxFontSize);
    s.Bold = flags & kBold;
    s.Italic = flags & kItalic;
    s.Underline = flags & kUnderline;
    s.Hypertext = flags & kHypertext;
    s.Standard = flags & kStandard;
    return true;
}

bool ReadParaStyle(TReader& r, TParaStyle& p) {
    uint8_t align, flags;
    uint16_t indent;
    if (!r.Text(p.Name) || !r.U8(align) || !r.U16(indent) || !r.U8(flags)) return false;
    p.Alignment = align <= 3 ? static_cast<TAlignment>(align) : TAlignment::Left;
    p.LeftIndent = std::min<int>(indent, kMaxParaIndent);
    p.Standard = flags & kStandard;
    return true;
}

bool ReadListStyle(TReader& r, TListStyle& l) {
    uint8_t flags;
    uint32_t levels;
    if (!r.Text(l.Name) || !r.U8(flags) || !r.Count(levels, 11)) return false;
    l.Standard = flags & kStandard;
    for (uint32_t i = 0; i < levels; ++i) {
        TListLevel level;
        uint8_t kind;
        uint16_t size;
        int16_t first, left;
        if (!r.U8(kind) || !r.Text(level.FontName) || !r.U16(size) || !r.I16(first) || !r.I16(left))
            return false;
        level.Bullet = kind == 0;
        level.FontSize = std::clamp<int>(size, kMinFontSize, kMaxFontSize);
        level.FirstIndent = first;
        level.LeftIndent = left;
        l.Levels.push_back(std::move(level));
    }
    return true;
}

// Reads the parts in order; returns false at the first damage, with what was read kept in `d`.
bool ReadAll(TReader& r, TNotesData& d) {
    uint16_t version, flags;
    if (!r.Bytes(kMagic, sizeof kMagic) || !r.U16(version) || version != kVersion || !r.U16(flags))
        return false;

    d.Sheet.TextStyles.clear();
    d.Sheet.ParaStyles.clear();
    uint32_t n;
    if (!r.Count(n, 17)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        TTextStyle s;
        if (!ReadTextStyle(r, s)) return false;
        d.Sheet.TextStyles.push_back(std::move(s));
    }
    if (!r.Count(n, 8)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        TParaStyle p;
        if (!ReadParaStyle(r, p)) return false;
        d.Sheet.ParaStyles.push_back(std::move(p));
    }
    if (!r.Count(n, 9)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        TListStyle l;
        const bool ok = ReadListStyle(r, l);
        if (l.Levels.empty()) l.Levels.emplace_back(); // a list draws at least one level
        d.Sheet.ListStyles.push_back(std::move(l));
        if (!ok) return false;
    }

    if (!r.U32(d.Background) || !r.Count(n, 8)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        QString key, value;
        if (!r.Text(key) || !r.Text(value)) return false;
        d.Properties.emplace_back(std::move(key), std::move(value));
    }

    if (!r.Count(n, 17)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        TParagraph p;
        uint32_t style, runs;
        int32_t list, listId;
        uint8_t level;
        if (!r.U32(style) || !r.I32(list) || !r.I32(listId) || !r.U8(level)) return false;
        p.Style = static_cast<int>(std::min<uint32_t>(style, INT32_MAX));
        p.List = list;
        p.ListId = listId;
        p.Level = level;
        const bool countOk = r.Count(runs, 12);
        bool ok = countOk;
        for (uint32_t k = 0; ok && k < runs; ++k) {
            TRun run;
            uint32_t runStyle;
            ok = r.U32(runStyle) && r.Text(run.Tag) && r.Text(run.Text);
            if (!ok) break;
            run.Style = static_cast<int>(std::min<uint32_t>(runStyle, INT32_MAX));
            run.Text = RunText(run.Text);
            if (!run.Text.isEmpty()) p.Runs.push_back(std::move(run));
        }
        // A paragraph cut short keeps the runs read before the damage.
        if (countOk) d.Paragraphs.push_back(std::move(p));
        if (!ok) return false;
    }
    return true;
}

// Makes every index point at something that exists and joins runs that the editor would join.
void Settle(TNotesData& d) {
    d.Sheet.CompleteDesign();
    const int texts = static_cast<int>(d.Sheet.TextStyles.size());
    const int paras = static_cast<int>(d.Sheet.ParaStyles.size());
    for (TParagraph& p : d.Paragraphs) {
        if (p.Style < 0 || p.Style >= paras) p.Style = 0;
        if (!d.Sheet.ValidList(p.List)) p.List = -1;
        if (p.List < 0) {
            p.ListId = -1;
            p.Level = 0;
        } else {
            if (p.ListId < 0 || p.ListId > kMaxListId) p.ListId = 0;
            p.Level = std::clamp(p.Level, 0, kMaxListLevel);
        }
        std::vector<TRun> runs;
        for (TRun& run : p.Runs) {
            if (run.Style < 0 || run.Style >= texts) run.Style = 0;
            if (!runs.empty() && runs.back().Style == run.Style && runs.back().Tag == run.Tag)
                runs.back().Text += run.Text;
            else
                runs.push_back(std::move(run));
        }
        p.Runs = std::move(runs);
    }
    // A list id belongs to one list style at one level; a paragraph that says otherwise starts a list
    // of its own.
    // The new id is the smallest unused one: an id past kMaxListId would be read back as 0 and move the
    // paragraph into another list on the next read.
    std::map<int, std::pair<int, int>> styleOfId;
    std::set<int> usedIds;
    for (const TParagraph& p : d.Paragraphs)
        if (p.List >= 0) usedIds.insert(p.ListId);
    int nextId = 0;
    for (TParagraph& p : d.Paragraphs) {
        if (p.List < 0) continue;
        auto [it, added] = styleOfId.emplace(p.ListId, std::pair{p.List, p.Level});
        if (!added && it->second != std::pair{p.List, p.Level}) {
            while (usedIds.count(nextId))
                ++nextId;
            p.ListId = nextId;
            usedIds.insert(nextId);
            styleOfId.emplace(p.ListId, std::pair{p.List, p.Level});
        }
    }
}

template <class Style> std::vector<int> Compact(std::vector<Style>& styles, const std::set<int>& used) {
    std::vector<int> newIndex(styles.size(), 0);
    std::vector<Style> kept;
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].Standard || used.count(static_cast<int>(i))) {
            newIndex[i] = static_cast<int>(kept.size());
            kept.push_back(std::move(styles[i]));
        }
    }
    styles = std::move(kept);
    return newIndex;
}

} // namespace

QByteArray WriteNotes(const TNotesData& d) {
    TWriter w;
    w.Out.append(kMagic, sizeof kMagic);
    w.U16(kVersion);
    w.U16(0);
    w.U32(static_cast<uint32_t>(d.Sheet.TextStyles.size()));
    for (const TTextStyle& s : d.Sheet.TextStyles) {
        w.Text(s.Name);
        w.Text(s.FontName);
        w.U16(static_cast<uint16_t>(s.Size));
        w.U8(static_cast<uint8_t>((s.Bold ? kBold : 0) | (s.Italic ? kItalic : 0) |
                                  (s.Underline ? kUnderline : 0) | (s.Hypertext ? kHypertext : 0) |
                                  (s.Standard ? kStandard : 0)));
        w.U32(s.Color);
        w.U32(s.BackColor);
    }
    w.U32(static_cast<uint32_t>(d.Sheet.ParaStyles.size()));
    for (const TParaStyle& p : d.Sheet.ParaStyles) {
        w.Text(p.Name);
        w.U8(static_cast<uint8_t>(p.Alignment));
        w.U16(static_cast<uint16_t>(p.LeftIndent));
        w.U8(p.Standard ? kStandard : 0);
    }
    w.U32(static_cast<uint32_t>(d.Sheet.ListStyles.size()));
    for (const TListStyle& l : d.Sheet.ListStyles) {
        w.Text(l.Name);
        w.U8(l.Standard ? kStandard : 0);
        w.U32(static_cast<uint32_t>(l.Levels.size()));
        for (const TListLevel& level : l.Levels) {
            w.U8(level.Bullet ? 0 : 1);
            w.Text(level.FontName);
            w.U16(static_cast<uint16_t>(level.FontSize));
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(level.FirstIndent)));
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(level.LeftIndent)));
        }
    }
    w.U32(d.Background);
    w.U32(static_cast<uint32_t>(d.Properties.size()));
    for (const auto& [key, value] : d.Properties) {
        w.Text(key);
        w.Text(value);
    }
    w.U32(static_cast<uint32_t>(d.Paragraphs.size()));
    for (const TParagraph& p : d.Paragraphs) {
        w.U32(static_cast<uint32_t>(p.Style));
        w.U32(static_cast<uint32_t>(p.List));
        w.U32(static_cast<uint32_t>(p.ListId));
        w.U8(static_cast<uint8_t>(p.Level));
        w.U32(static_cast<uint32_t>(p.Runs.size()));
        for (const TRun& run : p.Runs) {
            w.U32(static_cast<uint32_t>(run.Style));
            w.Text(run.Tag);
            w.Text(run.Text);
        }
    }
    return w.Out;
}

TNotesData ReadNotes(const QByteArray& bytes, bool* complete) {
    TNotesData d;
    TReader r(bytes);
    const bool ok = ReadAll(r, d) && r.Left() == 0;
    if (complete) *complete = ok;
    Settle(d);
    return d;
}

void DeleteUnusedStyles(TNotesData& d) {
    std::set<int> texts, paras, lists;
    for (const TParagraph& p : d.Paragraphs) {
        paras.insert(p.Style);
        if (p.List >= 0) lists.insert(p.List);
        for (const TRun& run : p.Runs)
            texts.insert(run.Style);
    }
    const std::vector<int> textIndex = Compact(d.Sheet.TextStyles, texts);
    const std::vector<int> paraIndex = Compact(d.Sheet.ParaStyles, paras);
    const std::vector<int> listIndex = Compact(d.Sheet.ListStyles, lists);
    auto renumber = [](const std::vector<int>& to, int i) {
        return i >= 0 && i < static_cast<int>(to.size()) ? to[static_cast<size_t>(i)] : 0;
    };
    for (TParagraph& p : d.Paragraphs) {
        p.Style = renumber(paraIndex, p.Style);
        if (p.List >= 0) p.List = renumber(listIndex, p.List);
        for (TRun& run : p.Runs)
            run.Style = renumber(textIndex, run.Style);
    }
}

} // namespace tellary::notes
