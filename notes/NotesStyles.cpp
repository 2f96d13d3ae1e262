// The notes style sheet: equal-style lookup, design-time styles, hypertext twins and conversions.
#include "notes/NotesStyles.h"

#include <algorithm>

namespace tellary::notes {

bool TTextStyle::SameAs(const TTextStyle& o) const {
    return Name == o.Name && FontName == o.FontName && Size == o.Size && Bold == o.Bold &&
           Italic == o.Italic && Underline == o.Underline && Color == o.Color && BackColor == o.BackColor &&
           Hypertext == o.Hypertext;
}

// Name, alignment and indent are all a paragraph style holds besides the Standard mark.
bool TParaStyle::SameAs(const TParaStyle& o) const {
    return Name == o.Name && Alignment == o.Alignment && LeftIndent == o.LeftIndent;
}

bool TListStyle::HasNumberedLevel() const {
    // One numbered level makes the whole list count as numbered; an empty Levels gives false.
    return std::any_of(Levels.begin(), Levels.end(), [](const TListLevel& l) { return !l.Bullet; });
}

TListStyle BulletListStyle() {
    TListStyle s;
    s.Name = QStringLiteral("Bullets");
    // One default level: a bullet in Symbol at size 12, first indent 0, left indent 24.
    s.Levels.push_back(TListLevel{});
    return s;
}

namespace {

// Index 0 to 4 picks its own style and anything else gives Jump 2; CompleteDesign asks only for 0
// to 5.
TTextStyle DesignText(int index) {
    TTextStyle s;
    switch (index) {
    case tsNormal:
        s.Name = QStringLiteral("Normal text");
        break;
    case tsHeading:
        s.Name = QStringLiteral("Heading");
        s.Bold = true;
        s.Color = 0xFF0000; // blue
        break;
    case tsSubheading:
        s.Name = QStringLiteral("Subheading");
        s.Bold = true;
        s.Color = 0x800000; // navy
        break;
    case tsKeywords:
        s.Name = QStringLiteral("Keywords");
        s.Italic = true;
        s.Color = 0x000080; // maroon
        break;
    case tsJump1:
        s.Name = QStringLiteral("Jump 1");
        s.Underline = true;
        // The same value as kLinkColor, so HypertextTwin's link style matches Jump 1's colour.
        s.Color = 0xFF0000;
        s.Hypertext = true;
        break;
    default:
        s.Name = QStringLiteral("Jump 2");
        s.Underline = true;
        s.Color = 0x008000; // green
        s.Hypertext = true;
        break;
    }
    return s;
}

TParaStyle DesignPara(int index) {
    TParaStyle p;
    // Index 0 is the left-aligned style; every other index gives the centred one.
    p.Name = index == 0 ? QStringLiteral("Paragraph Style") : QStringLiteral("Centered");
    p.Alignment = index == 0 ? TAlignment::Left : TAlignment::Center;
    return p;
}

// A linear scan that returns the first equal style. Name takes part in SameAs, so a style that
// looks the same under another name is added. Example: six text styles with no match puts the copy
// at index 6 and returns 6.
template <class Style> int FindOrAdd(std::vector<Style>& styles, Style s) {
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i].SameAs(s)) return static_cast<int>(i);
    // The copy is marked run-time even if it came from a design-time style.
    s.Standard = false;
    styles.push_back(std::move(s));
    return static_cast<int>(styles.size()) - 1;
}

} // namespace

TStyleSheet TStyleSheet::Design() {
    TStyleSheet sheet;
    sheet.CompleteDesign();
    return sheet;
}

void TStyleSheet::CompleteDesign() {
    // Starts from the sheet's own size: a sheet of 4 text styles gets DesignText(4) and
    // DesignText(5), and one of 6 or more gets none. Styles already there are kept even if they
    // differ from the design.
    for (int i = static_cast<int>(TextStyles.size()); i < kDesignTextStyles; ++i)
        TextStyles.push_back(DesignText(i));
    for (int i = static_cast<int>(ParaStyles.size()); i < kDesignParaStyles; ++i)
        ParaStyles.push_back(DesignPara(i));
}

int TStyleSheet::FindOrAddText(TTextStyle s) {
    return FindOrAdd(TextStyles, std::move(s));
}

int TStyleSheet::FindOrAddPara(TParaStyle s) {
    return FindOrAdd(ParaStyles, std::move(s));
}

int TStyleSheet::FindOrAddList(TListStyle s) {
    return FindOrAdd(ListStyles, std::move(s));
}

namespace {

// Every property SameAs compares, in one key.
QByteArray KeyOf(const TTextStyle& s) {
    QByteArray k = s.Name.toUtf8();
    // NUL bytes between the strings keep name "ab" with font "c" apart from name "a" with font
    // "bc".
    k += '\0';
    k += s.FontName.toUtf8();
    k += '\0';
    k += QByteArray::number(s.Size) + ',' + QByteArray::number(s.Color) + ',' +
         QByteArray::number(s.BackColor);
    // The four flags packed into one character, '0' plus 0 to 15. Example: bold and underlined
    // gives '0' + 5, which is '5'.
    k += char('0' + (s.Bold ? 1 : 0) + (s.Italic ? 2 : 0) + (s.Underline ? 4 : 0) + (s.Hypertext ? 8 : 0));
    return k;
}

QByteArray KeyOf(const TParaStyle& p) {
    return p.Name.toUtf8() + '\0' + QByteArray::number(static_cast<int>(p.Alignment)) + ',' +
           QByteArray::number(p.LeftIndent);
}

QByteArray KeyOf(const TListStyle& l) {
    QByteArray k = l.Name.toUtf8();
    // Each level adds every field that TListLevel's == compares, so equal lists give equal keys.
    for (const TListLevel& v : l.Levels) {
        k += '\0';
        k += v.FontName.toUtf8();
        k += '\0';
        k += QByteArray::number(v.Bullet ? 1 : 0) + ',' + QByteArray::number(v.FontSize) + ',' +
             QByteArray::number(v.FirstIndent) + ',' + QByteArray::number(v.LeftIndent);
    }
    return k;
}

// seen counts the sheet's styles already in the map. The map catches up lazily, which holds only
// while nothing but this finder adds to the sheet. Example: a sheet of 6 styles is keyed as 0 to 5
// on the first call, leaving seen at 6; an unmatched style then goes in at 6 and seen becomes 7.
template <class Style>
int FindOrAddKeyed(std::vector<Style>& styles, QHash<QByteArray, int>& keys, size_t& seen, Style s) {
    // Styles the sheet holds that the map has not seen yet; the first of equal ones wins.
    for (; seen < styles.size(); ++seen) {
        QByteArray key = KeyOf(styles[seen]);
        // A duplicate key keeps the lower index, as FindOrAdd's scan would find it first.
        if (!keys.contains(key)) keys.insert(std::move(key), static_cast<int>(seen));
    }
    QByteArray key = KeyOf(s);
    if (auto it = keys.constFind(key); it != keys.constEnd()) return it.value();
    // Nothing equal is there: a copy at the end, as FindOrAdd makes it.
    s.Standard = false;
    styles.push_back(std::move(s));
    // The new style is keyed right here, so seen moves past it and the catch-up loop does not key
    // it again.
    seen = styles.size();
    keys.insert(std::move(key), static_cast<int>(seen) - 1);
    return static_cast<int>(seen) - 1;
}

} // namespace

int TStyleFinder::Text(TTextStyle s) {
    return FindOrAddKeyed(sheet_.TextStyles, texts_, textsSeen_, std::move(s));
}

int TStyleFinder::Para(TParaStyle s) {
    return FindOrAddKeyed(sheet_.ParaStyles, paras_, parasSeen_, std::move(s));
}

int TStyleFinder::List(TListStyle s) {
    return FindOrAddKeyed(sheet_.ListStyles, lists_, listsSeen_, std::move(s));
}

const TTextStyle& TStyleSheet::Text(int index) const {
    // Relies on the sheet holding at least one text style, since index 0 is used unchecked.
    if (index < 0 || index >= static_cast<int>(TextStyles.size())) index = 0;
    return TextStyles[static_cast<size_t>(index)];
}

const TParaStyle& TStyleSheet::Para(int index) const {
    if (index < 0 || index >= static_cast<int>(ParaStyles.size())) index = 0;
    return ParaStyles[static_cast<size_t>(index)];
}

// Hypertext, underline and colour change together. Turning a style plain sets its colour back to
// kNoColor, whatever colour it had. Example: Heading (bold, 0xFF0000) with toHypertext gives a
// bold, underlined link-coloured style still named Heading, added if the sheet has none equal.
int TStyleSheet::HypertextTwin(int index, bool toHypertext) {
    TTextStyle s = Text(index);
    s.Hypertext = toHypertext;
    s.Underline = toHypertext;
    s.Color = toHypertext ? kLinkColor : kNoColor;
    return FindOrAddText(std::move(s));
}

int SizeFromText(const QString& text) {
    bool ok = false;
    // Base 10. "abc" or "" gives 10, "0" gives 1, and "1200" gives 999.
    const int size = text.toInt(&ok, 10);
    if (!ok) return 10;
    // Qt draws nothing at 0 points; the smallest size that shows stands in for it.
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

// Each code copies one control's value from the toolbar state into the style. Code 5 and any
// unlisted code return the style unchanged.
TTextStyle ConvertText(TTextStyle s, int code, const TToolbarState& t) {
    switch (code) {
    case 1:
        s.Bold = t.Bold;
        break;
    case 2:
        s.Italic = t.Italic;
        break;
    case 3:
        s.Underline = t.Underline;
        break;
    case 4:
        s.FontName = t.FontName;
        break;
    case 6:
        s.Size = SizeFromText(t.SizeText);
        break;
    case 7:
        s.Color = t.CurrentTextColor;
        break;
    case 8:
        s.BackColor = t.CurrentBackColor;
        break;
    default:
        break;
    }
    return s;
}

TParaStyle ConvertPara(TParaStyle s, int code, const TToolbarState& t) {
    switch (code) {
    case 1:
        // The first button down in the order left, centre, right, justify wins; with none down the
        // result is Justify.
        s.Alignment = t.AlignDown[0]   ? TAlignment::Left
                      : t.AlignDown[1] ? TAlignment::Center
                      : t.AlignDown[2] ? TAlignment::Right
                                       : TAlignment::Justify;
        break;
    case 2:
        // Example: indent 190 goes up to 200, the limit, not 210.
        s.LeftIndent = std::min(s.LeftIndent + kIndentStep, kMaxIndent);
        break;
    case 3:
        // Example: indent 10 goes down to 0.
        s.LeftIndent = std::max(s.LeftIndent - kIndentStep, 0);
        break;
    default:
        break;
    }
    return s;
}

const std::array<TColorItem, 17>& ColorMenuItems() {
    // Built once, on first call. Tags 0 to 15 follow the menu order after Auto, and Auto's tag 16
    // maps to kNoColor.
    static const std::array<TColorItem, 17> kItems = {{
        {"Auto", 16, kNoColor},
        {"Black", 0, 0x000000},
        {"Maroon", 1, 0x000080},
        {"Green", 2, 0x008000},
        {"Olive", 3, 0x008080},
        {"Navy", 4, 0x800000},
        {"Purple", 5, 0x800080},
        {"Teal", 6, 0x808000},
        {"Gray", 7, 0x808080},
        {"Silver", 8, 0xC0C0C0},
        {"Red", 9, 0x0000FF},
        {"Lime", 10, 0x00FF00},
        {"Yellow", 11, 0x00FFFF},
        {"Blue", 12, 0xFF0000},
        {"Fuchsia", 13, 0xFF00FF},
        {"Aqua", 14, 0xFFFF00},
        {"White", 15, 0xFFFFFF},
    }};
    return kItems;
}

uint32_t ColorOfTag(int tag) {
    // A linear lookup over the menu items; a tag that no item has gives 0.
    for (const TColorItem& item : ColorMenuItems())
        if (item.Tag == tag) return item.Value;
    return 0;
}

} // namespace tellary::notes
