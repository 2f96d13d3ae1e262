// The notes document on a QTextDocument: formats of styles, reading the document as data, building it
// from data, and taking in rich text from elsewhere.
#include "notes/NotesDocument.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>

#include <cmath>
#include <map>

namespace tellary::notes {

QVariant TSelfContainedDocument::loadResource(int type, const QUrl& name) {
    // Only data: addresses, which carry their content in the text itself, reach QTextDocument's
    // own loader.
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const QVariant carried = QTextDocument::loadResource(type, name);
        if (!carried.isNull()) return carried;
    }
    // A picture must come back as something: given nothing, Qt's drawing loads the file by its name
    // itself. One transparent pixel stands in for it.
    if (type == QTextDocument::ImageResource) {
        QImage none(1, 1, QImage::Format_ARGB32);
        none.fill(Qt::transparent);
        return none;
    }
    // Anything else, such as a style sheet, comes back as empty text.
    return QString();
}

// The low byte is red, the next green, the third blue; the top byte is ignored. Example: 0x0000FF
// gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
QColor ColorOf(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The inverse of ColorOf; alpha is dropped.
uint32_t BgrOf(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QTextCharFormat CharFormatOf(const TStyleSheet& sheet, int style, const QString& tag) {
    const TTextStyle& s = sheet.Text(style);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{s.FontName});
    f.setFontPointSize(s.Size);
    f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.Italic);
    f.setFontUnderline(s.Underline);
    // A colour equal to kNoColor is left unset, so the run takes the document's colour.
    if (s.Color != kNoColor) f.setForeground(ColorOf(s.Color));
    if (s.BackColor != kNoColor) f.setBackground(ColorOf(s.BackColor));
    // The index is stored so DataOf can read it back through TextStyleOf; an index outside the
    // sheet is stored as 0.
    f.setProperty(kTextStyleProperty,
                  style >= 0 && style < static_cast<int>(sheet.TextStyles.size()) ? style : 0);
    if (!tag.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(tag);
    }
    return f;
}

QTextBlockFormat BlockFormatOf(const TStyleSheet& sheet, int style) {
    const TParaStyle& p = sheet.Para(style);
    QTextBlockFormat f;
    switch (p.Alignment) {
    case TAlignment::Left:
        f.setAlignment(Qt::AlignLeft);
        break;
    case TAlignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case TAlignment::Right:
        f.setAlignment(Qt::AlignRight);
        break;
    case TAlignment::Justify:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    f.setLeftMargin(p.LeftIndent);
    // As in CharFormatOf, an index outside the sheet is recorded as 0.
    f.setProperty(kParaStyleProperty,
                  style >= 0 && style < static_cast<int>(sheet.ParaStyles.size()) ? style : 0);
    return f;
}

QTextListFormat ListFormatOf(const TStyleSheet& sheet, int list, int level) {
    QTextListFormat f;
    bool bullet = true;
    if (sheet.ValidList(list)) {
        const auto& levels = sheet.ListStyles[static_cast<size_t>(list)].Levels;
        if (!levels.empty())
            bullet = levels[std::min<size_t>(static_cast<size_t>(level), levels.size() - 1)].Bullet;
    }
    f.setStyle(bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    // Qt counts indent from 1, so level 0 is indent 1; DataOf subtracts the 1 again.
    f.setIndent(level + 1);
    f.setProperty(kListStyleProperty, list);
    return f;
}

int TextStyleOf(const QTextCharFormat& f) {
    return f.hasProperty(kTextStyleProperty) ? f.intProperty(kTextStyleProperty) : -1;
}

QString TagOf(const QTextCharFormat& f) {
    return f.isAnchor() ? f.anchorHref() : QString();
}

namespace {

// Sizes of HTML's relative font steps (small to xx-large) around our default of 10 points.
int SizeOfAdjustment(int adjustment) {
    static constexpr int kSizes[] = {8, 9, 10, 12, 14, 18, 24};
    // The clamp keeps the index within the seven sizes: -2 gives 8 points, 0 gives 10, 4 and above
    // give 24.
    return kSizes[std::clamp(adjustment, -2, 4) + 2];
}

int ForeignTextStyle(const QTextCharFormat& f, const TStyleSheet& sheet, TStyleFinder& finder) {
    // The normal style is the starting point; only what the foreign format sets replaces its
    // values.
    TTextStyle s = sheet.Text(tsNormal);
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) s.FontName = families.first();
    // Point size wins over pixel size, which wins over a relative step. Pixels become points at
    // 3/4, so 16 px gives 12 points; the result is then clamped to the allowed font sizes.
    if (f.fontPointSize() > 0)
        s.Size = static_cast<int>(std::lround(f.fontPointSize()));
    else if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
        s.Size = f.intProperty(QTextFormat::FontPixelSize) * 3 / 4;
    else if (f.hasProperty(QTextFormat::FontSizeAdjustment))
        s.Size = SizeOfAdjustment(f.intProperty(QTextFormat::FontSizeAdjustment));
    s.Size = std::clamp(s.Size, kMinFontSize, kMaxFontSize);
    s.Bold = f.fontWeight() >= QFont::DemiBold;
    s.Italic = f.fontItalic();
    s.Underline = f.fontUnderline();
    if (f.foreground().style() != Qt::NoBrush) s.Color = BgrOf(f.foreground().color());
    if (f.background().style() != Qt::NoBrush) s.BackColor = BgrOf(f.background().color());
    // An anchor with a target becomes an underlined hypertext style in the link colour, whatever
    // colour it had.
    if (f.isAnchor() && !f.anchorHref().isEmpty()) {
        s.Hypertext = true;
        s.Underline = true;
        s.Color = kLinkColor;
    }
    return finder.Text(std::move(s));
}

int ForeignParaStyle(const QTextBlockFormat& f, const TStyleSheet& sheet, TStyleFinder& finder) {
    TParaStyle p = sheet.Para(0);
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    // Center is tested first, then right, then justify; any other horizontal flag, or none, reads
    // as left.
    p.Alignment = a & Qt::AlignHCenter   ? TAlignment::Center
                  : a & Qt::AlignRight   ? TAlignment::Right
                  : a & Qt::AlignJustify ? TAlignment::Justify
                                         : TAlignment::Left;
    p.LeftIndent = std::clamp(static_cast<int>(std::lround(f.leftMargin())), 0, kMaxIndent);
    return finder.Para(std::move(p));
}

int ForeignListStyle(const QTextListFormat& f, TStyleFinder& finder) {
    TListStyle l = BulletListStyle();
    // Qt's numbered and lettered list styles are positive; disc, circle and square are negative
    // and keep the bullet.
    if (f.style() > 0 || f.style() < QTextListFormat::ListSquare) { // numbers or letters
        l.Name = QStringLiteral("Numbered");
        l.Levels.front().Bullet = false;
    }
    return finder.List(std::move(l));
}

} // namespace

// Formats carrying an index of ours inside the sheet keep it; any other look is found or added
// through the finder. The sheet is copied into the result only after every block is read, so it
// holds every index handed out.
TNotesData DataOf(const QTextDocument& doc, TStyleSheet& sheet) {
    TNotesData d;
    TStyleFinder finder(sheet); // a foreign document may bring many styles
    std::map<const QTextList*, int> listIds;
    std::map<const QTextList*, int> listStyles;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        TParagraph p;
        const QTextBlockFormat bf = b.blockFormat();
        p.Style = bf.hasProperty(kParaStyleProperty) && bf.intProperty(kParaStyleProperty) >= 0 &&
                          bf.intProperty(kParaStyleProperty) < static_cast<int>(sheet.ParaStyles.size())
                      ? bf.intProperty(kParaStyleProperty)
                      : ForeignParaStyle(bf, sheet, finder);
        if (const QTextList* list = b.textList()) {
            // Lists are numbered in the order first met: the first list gets 0, the next 1. Its
            // style is worked out only on that first meeting.
            auto [it, added] = listIds.emplace(list, static_cast<int>(listIds.size()));
            if (added) {
                const QTextListFormat lf = list->format();
                const int own = lf.hasProperty(kListStyleProperty) ? lf.intProperty(kListStyleProperty) : -1;
                listStyles[list] = sheet.ValidList(own) ? own : ForeignListStyle(lf, finder);
            }
            p.ListId = it->second;
            p.List = listStyles[list];
            // Qt's indent 1 is level 0; levels are kept within 0 to 8.
            p.Level = std::clamp(list->format().indent() - 1, 0, 8);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            QString text = frag.text();
            text.remove(QChar::ObjectReplacementCharacter); // pictures are not kept
            if (text.isEmpty()) continue;
            const QTextCharFormat cf = frag.charFormat();
            const int own = TextStyleOf(cf);
            TRun run;
            run.Style = own >= 0 && own < static_cast<int>(sheet.TextStyles.size())
                            ? own
                            : ForeignTextStyle(cf, sheet, finder);
            run.Tag = TagOf(cf);
            // A foreign run keeps its link only where its style is a hypertext one; an anchor with
            // an empty target loses it.
            if (own < 0 && !sheet.Text(run.Style).Hypertext) run.Tag.clear();
            run.Text = std::move(text);
            // Neighbouring runs with the same style and tag are merged into one.
            if (!p.Runs.empty() && p.Runs.back().Style == run.Style && p.Runs.back().Tag == run.Tag)
                p.Runs.back().Text += run.Text;
            else
                p.Runs.push_back(std::move(run));
        }
        d.Paragraphs.push_back(std::move(p));
    }
    const QTextFrameFormat ff = doc.rootFrame()->frameFormat();
    if (ff.background().style() != Qt::NoBrush) d.Background = BgrOf(ff.background().color());
    d.Sheet = sheet;
    return d;
}

namespace {

void JoinList(QTextCursor& c, const TStyleSheet& sheet, const TParagraph& p,
              std::map<int, QTextList*>& lists) {
    if (p.List < 0) return;
    auto it = lists.find(p.ListId);
    if (it == lists.end())
        lists[p.ListId] = c.createList(ListFormatOf(sheet, p.List, p.Level));
    else
        it->second->add(c.block());
}

void InsertRuns(QTextCursor& c, const TStyleSheet& sheet, const TParagraph& p) {
    for (const TRun& run : p.Runs)
        c.insertText(run.Text, CharFormatOf(sheet, run.Style, run.Tag));
}

// The paragraph's block character format follows its first run, so an empty paragraph keeps a
// look; no runs gives the normal style.
QTextCharFormat FirstRunFormat(const TStyleSheet& sheet, const TParagraph& p) {
    return CharFormatOf(sheet, p.Runs.empty() ? tsNormal : p.Runs.front().Style);
}

} // namespace

void SetDocument(QTextDocument& doc, const TNotesData& data) {
    QTextCursor c(&doc);
    // One edit block: the layout runs once at its end, not after every run inserted (a paragraph of
    // many runs would otherwise be laid out again for each of them). The clear inside it makes the
    // whole a new document to the layout, which then lays it out in steps from the message loop
    // rather than all at once (megabytes of notes would hold the start for minutes).
    c.beginEditBlock();
    doc.clear();
    std::map<int, QTextList*> lists;
    bool first = true;
    for (const TParagraph& p : data.Paragraphs) {
        // The first paragraph uses the block that clear() leaves; each later one opens a new
        // block.
        if (first) {
            c.setBlockFormat(BlockFormatOf(data.Sheet, p.Style));
            c.setBlockCharFormat(FirstRunFormat(data.Sheet, p));
            first = false;
        } else {
            c.insertBlock(BlockFormatOf(data.Sheet, p.Style), FirstRunFormat(data.Sheet, p));
        }
        JoinList(c, data.Sheet, p, lists);
        InsertRuns(c, data.Sheet, p);
    }
    // With no paragraphs, the single empty block still gets paragraph style 0 and the normal text
    // style.
    if (first) {
        c.setBlockFormat(BlockFormatOf(data.Sheet, 0));
        c.setBlockCharFormat(CharFormatOf(data.Sheet, tsNormal));
    }
    c.endEditBlock();
    QTextFrameFormat ff = doc.rootFrame()->frameFormat();
    if (data.Background != kNoColor)
        ff.setBackground(ColorOf(data.Background));
    else
        ff.clearBackground();
    // The background is set after the edit block ends; kNoColor clears it.
    doc.rootFrame()->setFrameFormat(ff);
}

void InsertParagraphs(QTextCursor& c, const TStyleSheet& sheet, const std::vector<TParagraph>& paragraphs) {
    // The map is local, so list ids in the pasted data never join lists already in the document.
    std::map<int, QTextList*> lists;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const TParagraph& p = paragraphs[i];
        // The first paragraph keeps the cursor's block format and list; only later paragraphs take
        // their own format and list.
        if (i > 0) {
            c.insertBlock(BlockFormatOf(sheet, p.Style), FirstRunFormat(sheet, p));
            JoinList(c, sheet, p, lists);
        }
        InsertRuns(c, sheet, p);
    }
}

std::vector<TParagraph> MapInto(const TNotesData& data, TStyleSheet& sheet) {
    // Each source index is mapped once and cached, so a style used by many runs is looked up only
    // once.
    std::map<int, int> texts, paras, lists;
    TStyleFinder finder(sheet); // a paste may bring thousands of styles
    std::vector<TParagraph> out = data.Paragraphs;
    for (TParagraph& p : out) {
        auto para = paras.find(p.Style);
        if (para == paras.end()) para = paras.emplace(p.Style, finder.Para(data.Sheet.Para(p.Style))).first;
        p.Style = para->second;
        if (data.Sheet.ValidList(p.List)) {
            auto list = lists.find(p.List);
            if (list == lists.end())
                list = lists.emplace(p.List, finder.List(data.Sheet.ListStyles[static_cast<size_t>(p.List)]))
                           .first;
            p.List = list->second;
        } else {
            // A list that is not valid in the source sheet is dropped from the paragraph.
            p.List = -1;
        }
        for (TRun& run : p.Runs) {
            auto text = texts.find(run.Style);
            if (text == texts.end())
                text = texts.emplace(run.Style, finder.Text(data.Sheet.Text(run.Style))).first;
            run.Style = text->second;
        }
    }
    return out;
}

int StyleOfFormat(const QTextCharFormat& f) {
    // A format without an index of ours (-1) shows as style 0.
    return std::max(TextStyleOf(f), 0);
}

} // namespace tellary::notes
