// The notes style sheet: text, paragraph and list styles by index, the design-time styles, and the
// conversions the formatting controls ask for. No widgets here, so the rules are testable on their own.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tellary::notes {

// Colours are 0x00BBGGRR (red in the low byte); kNoColor means the default text colour or no background.
inline constexpr uint32_t kNoColor = 0x1FFFFFFF;
inline constexpr uint32_t kLinkColor = 0xFF0000; // blue

inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 999; // the size box holds three digits
inline constexpr int kMaxIndent = 200;
inline constexpr int kIndentStep = 20;

// Indices of the design-time styles.
enum TTextStyleIndex {
    tsNormal = 0,
    tsHeading = 1,
    tsSubheading = 2,
    tsKeywords = 3,
    tsJump1 = 4,
    tsJump2 = 5
};
inline constexpr int kDesignTextStyles = 6;
inline constexpr int kDesignParaStyles = 2;

struct TTextStyle {
    QString Name;
    QString FontName = QStringLiteral("Arial");
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    uint32_t Color = kNoColor;
    uint32_t BackColor = kNoColor;
    bool Hypertext = false;
    bool Standard = true; // design-time style; run-time copies are not standard

    // Equal in every property that shows; the Standard mark is bookkeeping, not look.
    bool SameAs(const TTextStyle& o) const;
};

enum class TAlignment : uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };

struct TParaStyle {
    QString Name;
    TAlignment Alignment = TAlignment::Left;
    int LeftIndent = 0; // pixels
    bool Standard = true;
    bool SameAs(const TParaStyle& o) const;
};

struct TListLevel {
    bool Bullet = true; // else numbered
    QString FontName = QStringLiteral("Symbol");
    int FontSize = 12;
    int FirstIndent = 0;
    int LeftIndent = 24;
    bool operator==(const TListLevel&) const = default;
};

struct TListStyle {
    QString Name;
    std::vector<TListLevel> Levels;
    bool Standard = true;
    bool SameAs(const TListStyle& o) const { return Name == o.Name && Levels == o.Levels; }
    bool HasNumberedLevel() const;
};

// The one-level bullet list that the Bullets button finds or adds.
TListStyle BulletListStyle();

class TStyleSheet {
  public:
    std::vector<TTextStyle> TextStyles;
    std::vector<TParaStyle> ParaStyles;
    std::vector<TListStyle> ListStyles;

    // The design-time sheet: six text styles, two paragraph styles, no lists.
    static TStyleSheet Design();
    // Adds whatever design-time styles are missing at the end (a sheet cut short keeps its own).
    void CompleteDesign();

    // The index of a style equal to `s`, or of a copy added at the end and marked not standard.
    int FindOrAddText(TTextStyle s);
    int FindOrAddPara(TParaStyle s);
    int FindOrAddList(TListStyle s);

    // A valid index: out-of-range indices fall back to the first style.
    const TTextStyle& Text(int index) const;
    const TParaStyle& Para(int index) const;
    bool ValidList(int index) const { return index >= 0 && index < static_cast<int>(ListStyles.size()); }

    // `HypertextStyleTwin`: the style's hypertext (or plain) twin, found or added.
    int HypertextTwin(int index, bool toHypertext);
};

// FindOrAdd for many styles at once (a paste, a foreign document): each lookup takes constant time
// instead of a walk over the sheet, so a run of them stays linear. The answers are those of the
// sheet's own FindOrAdd: the first equal style, or a copy added at the end. Only this finder may add
// to the sheet while it is in use.
class TStyleFinder {
  public:
    explicit TStyleFinder(TStyleSheet& sheet) : sheet_(sheet) {}
    int Text(TTextStyle s);
    int Para(TParaStyle s);
    int List(TListStyle s);

  private:
    TStyleSheet& sheet_;
    QHash<QByteArray, int> texts_, paras_, lists_;
    size_t textsSeen_ = 0, parasSeen_ = 0, listsSeen_ = 0; // styles of the sheet in the maps
};

// The state of the formatting controls that the conversions read.
struct TToolbarState {
    bool Bold = false, Italic = false, Underline = false;
    QString FontName;
    QString SizeText;
    uint32_t CurrentTextColor = kNoColor;
    uint32_t CurrentBackColor = kNoColor;
    // Alignment buttons down: left, center, right, justify.
    std::array<bool, 4> AlignDown{true, false, false, false};
};

// Text conversion codes: 1 bold, 2 italic, 3 underline, 4 font name, 6 size, 7 text colour, 8 background.
TTextStyle ConvertText(TTextStyle s, int code, const TToolbarState& t);
// Paragraph conversion codes: 1 alignment from the buttons, 2 indent up, 3 indent down.
TParaStyle ConvertPara(TParaStyle s, int code, const TToolbarState& t);
// The size box's text as a size: empty or not a number gives 10.
int SizeFromText(const QString& text);

struct TColorItem {
    const char* Name;
    int Tag;
    uint32_t Value;
};
// The colour menu in its order, "Auto" first.
const std::array<TColorItem, 17>& ColorMenuItems();
// A colour item's value by its tag; a tag outside 0 to 16 gives 0.
uint32_t ColorOfTag(int tag);

} // namespace tellary::notes
