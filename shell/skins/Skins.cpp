// The 22 embedded skins and the colour arithmetic behind brightness, hue and readability. Colours are
// shifted in the OKLab space, where lightness is perceptual: turning the hue keeps a colour as light as
// it was, so text keeps its contrast.
#include "shell/skins/Skins.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tellary {
namespace {

// Light and dark skins alternate; 21, the default, is the program's own blue.
constexpr TSkinColours kSkins[kSkinCount] = {
    {"Porcelain", 0xffeef0f3, 0xffffffff, 0xff1d232b, 0xffe2e6ec, 0xff3d6fb6, 0xff2a5ea8, false},
    {"Slate", 0xff2d333b, 0xff22272e, 0xffdde3ea, 0xff3a424d, 0xff4a7fc1, 0xff78b8ff, true},
    {"Sandstone", 0xffefe8dc, 0xfffbf8f2, 0xff2e261c, 0xffe4d9c6, 0xffa4672b, 0xff8a4f14, false},
    {"Midnight", 0xff1b2233, 0xff141a28, 0xffd8e0f0, 0xff28324a, 0xff3b5fb0, 0xff86abff, true},
    {"Meadow", 0xffe8efe4, 0xfffafdf8, 0xff1e2a1b, 0xffd8e4d0, 0xff4a8a3c, 0xff2f6d22, false},
    {"Forest", 0xff1f2a22, 0xff18211a, 0xffd8e6d9, 0xff2c3b2f, 0xff3f7d4a, 0xff86d493, true},
    {"Lavender", 0xffeeebf5, 0xfffcfbff, 0xff25203a, 0xffe0d9ee, 0xff6c55b0, 0xff5840a0, false},
    {"Aubergine", 0xff2a2030, 0xff211826, 0xffe8dcef, 0xff3a2c43, 0xff7a4fa0, 0xffcba2f2, true},
    {"Coral", 0xfff6ebe7, 0xfffffaf8, 0xff33201b, 0xffefdad2, 0xffc85a43, 0xffa63f2a, false},
    {"Ember", 0xff2a2420, 0xff211c19, 0xffefe3d8, 0xff3c332d, 0xffc0642a, 0xffffa75f, true},
    {"Glacier", 0xffe6f0f3, 0xfff9fdfe, 0xff17313a, 0xffd3e5eb, 0xff2b87a2, 0xff166a82, false},
    {"Deep Sea", 0xff172a30, 0xff112126, 0xffd4eaee, 0xff213b43, 0xff1f8a9a, 0xff66d4e2, true},
    {"Parchment", 0xfff3eed6, 0xfffffdf2, 0xff2f2a14, 0xffe9e0bd, 0xff86742a, 0xff6a5910, false},
    {"Espresso", 0xff2b221c, 0xff221b16, 0xffeee2d6, 0xff3c3028, 0xff8a5a36, 0xffe3ad78, true},
    {"Rose", 0xfff5e9ee, 0xfffffafc, 0xff351d28, 0xffecd8e1, 0xffaa4674, 0xff943262, false},
    {"Graphite", 0xff2b2b2b, 0xff202020, 0xffe6e6e6, 0xff3a3a3a, 0xff56708f, 0xff8ab4f8, true},
    {"Sky", 0xffe7eef8, 0xfffbfdff, 0xff182436, 0xffd6e2f3, 0xff2f78cc, 0xff1b5cab, false},
    {"Mint Night", 0xff1e2624, 0xff171e1c, 0xffdcebe6, 0xff2b3632, 0xff2f8a70, 0xff72e2c2, true},
    {"Sage", 0xffe9ece6, 0xfff8faf6, 0xff232a22, 0xffdae0d5, 0xff5f7a5c, 0xff4a6546, false},
    {"Storm", 0xff262a33, 0xff1d2027, 0xffe2e5ec, 0xff343945, 0xff6a5acd, 0xffaea2ff, true},
    {"High Contrast", 0xff000000, 0xff000000, 0xffffffff, 0xff1c1c1c, 0xffffd400, 0xff5cc8ff, true},
    {"Tellary Blue", 0xffeceff4, 0xffffffff, 0xff1a2433, 0xffdce3ed, 0xff2c5a8c, 0xff1f4f8a, false},
};

// Each entry pairs a text role with a background it is drawn on. SkinPalette collects every
// background listed for the same text role, so Text must read on both Base and AlternateBase, and
// Link on both Base and Window.
constexpr TRolePair kPairs[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::Text, QPalette::Base},
    {QPalette::Text, QPalette::AlternateBase},
    {QPalette::ButtonText, QPalette::Button},
    {QPalette::HighlightedText, QPalette::Highlight},
    {QPalette::ToolTipText, QPalette::ToolTipBase},
    {QPalette::Link, QPalette::Base},
    {QPalette::LinkVisited, QPalette::Base},
    {QPalette::Link, QPalette::Window},
    {QPalette::LinkVisited, QPalette::Window},
    {QPalette::PlaceholderText, QPalette::Base},
};

// OKLab coordinates: L is lightness from 0 (black) to 1 (white), and a and b are the two colour
// axes, with 0 on both for a grey.
struct TLab {
    double L, a, b;
};

// Removes the sRGB transfer curve from a channel in 0..1. For example, 0.5 becomes ((0.5 + 0.055)
// / 1.055)^2.4 ≈ 0.214.
double ToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Inverse of ToLinear. The callers clamp its input and output to 0..1.
double FromLinear(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Forward OKLab conversion: linear RGB to a cone-like LMS space, a cube root, then a second matrix
// that gives L, a and b.
TLab ToLab(const QColor& c) {
    const double r = ToLinear(c.redF()), g = ToLinear(c.greenF()), b = ToLinear(c.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Linear RGB of a Lab colour; false when it lies outside what a screen shows.
bool ToLinearRgb(const TLab& lab, double rgb[3]) {
    // Cubing undoes the cube root that ToLab takes. Strongly chromatic Lab values can give
    // negative or above-one channels here.
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    rgb[0] = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    rgb[1] = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    rgb[2] = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    // The tolerance absorbs rounding, so a colour that came straight from ToLab, such as pure
    // white, still counts as in gamut.
    constexpr double eps = 1e-6;
    return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1 + eps; });
}

// Back to a screen colour. Out of gamut, the chroma gives way (by halves) so lightness and hue stay.
QColor FromLab(TLab lab, int alpha) {
    // L is clamped first so that shrinking the chroma alone always reaches the gamut: with a = b =
    // 0, every L in 0..1 is a grey a screen can show.
    lab.L = std::clamp(lab.L, 0.0, 1.0);
    double rgb[3];
    if (!ToLinearRgb(lab, rgb)) {
        // Bisects the share of chroma to keep. lo always stays in gamut and hi stays out, and 20
        // halvings narrow the share to within about one millionth.
        double lo = 0, hi = 1;
        for (int i = 0; i < 20; ++i) {
            const double mid = (lo + hi) / 2;
            if (ToLinearRgb({lab.L, lab.a * mid, lab.b * mid}, rgb))
                lo = mid;
            else
                hi = mid;
        }
        // Recomputed at lo because the last trial may have been an out-of-gamut mid, which
        // overwrote rgb.
        ToLinearRgb({lab.L, lab.a * lo, lab.b * lo}, rgb);
    }
    QColor out;
    // The inner clamp removes the tolerated overshoot before the curve is applied, and the outer
    // clamp guards against rounding in FromLinear.
    out.setRgbF(static_cast<float>(std::clamp(FromLinear(std::clamp(rgb[0], 0.0, 1.0)), 0.0, 1.0)),
                static_cast<float>(std::clamp(FromLinear(std::clamp(rgb[1], 0.0, 1.0)), 0.0, 1.0)),
                static_cast<float>(std::clamp(FromLinear(std::clamp(rgb[2], 0.0, 1.0)), 0.0, 1.0)));
    out.setAlpha(alpha);
    return out;
}

// Relative luminance, weighted by the sRGB primaries on linear channels, from 0 for black to 1 for
// white.
double Luminance(const QColor& c) {
    return 0.2126 * ToLinear(c.redF()) + 0.7152 * ToLinear(c.greenF()) + 0.0722 * ToLinear(c.blueF());
}

// Mixes in gamma-encoded sRGB bytes, not linear light, and the result is always opaque. t = 0
// gives a and t = 1 gives b. For example, Mix(black, white, 0.35) gives 89 on each channel.
QColor Mix(const QColor& a, const QColor& b, double t) {
    auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

// The stronger of black and white against a background.
QColor BlackOrWhite(const QColor& background) {
    // On a tie, black wins.
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

// Each setColor through set writes every colour group. The Disabled colours below are set
// afterwards so that they are not overwritten.
QPalette BasePalette(const TSkinColours& s) {
    const QColor window(s.Window), base(s.Base), text(s.Text), button(s.Button), highlight(s.Highlight),
        accent(s.Accent);
    const QColor black(Qt::black), white(Qt::white);
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    set(QPalette::Window, window);
    set(QPalette::WindowText, text);
    set(QPalette::Base, base);
    set(QPalette::AlternateBase, Mix(base, window, s.Dark ? 0.55 : 0.6));
    set(QPalette::Text, text);
    set(QPalette::Button, button);
    set(QPalette::ButtonText, text);
    set(QPalette::BrightText, s.Dark ? QColor(0xff, 0x80, 0x80) : QColor(0xb0, 0x00, 0x00));
    set(QPalette::Highlight, highlight);
    set(QPalette::HighlightedText, BlackOrWhite(highlight));
    set(QPalette::ToolTipBase, s.Dark ? Mix(window, white, 0.12) : Mix(base, highlight, 0.10));
    set(QPalette::ToolTipText, text);
    set(QPalette::Link, accent);
    set(QPalette::LinkVisited, Mix(accent, text, 0.35));
    set(QPalette::PlaceholderText, Mix(text, base, 0.45));
    // Bevels and frame lines, from the button colour.
    const QColor light = s.Dark ? Mix(button, white, 0.18) : Mix(button, white, 0.7);
    // Dark skins darken the button less toward black than light skins do, but they get a smaller
    // share of white for the light bevel.
    const QColor dark = s.Dark ? Mix(button, black, 0.45) : Mix(button, black, 0.32);
    set(QPalette::Light, light);
    set(QPalette::Midlight, Mix(button, light, 0.5));
    set(QPalette::Dark, dark);
    set(QPalette::Mid, Mix(button, dark, 0.5));
    set(QPalette::Shadow, Mix(dark, black, 0.55));
    // Disabled: text fades toward its background, selection toward the window.
    const QColor faded = Mix(text, window, 0.55);
    // All three text roles fade to the same colour, 55% of the way from the text toward the
    // window.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Disabled, QPalette::Base, Mix(base, window, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Highlight, Mix(highlight, window, 0.5));
    // This reads the HighlightedText already set above, which is black or white, whichever is
    // stronger on the highlight.
    p.setColor(QPalette::Disabled, QPalette::HighlightedText,
               Mix(p.color(QPalette::HighlightedText), window, 0.3));
    return p;
}

} // namespace

// The span covers all kSkinCount entries of the table, in table order.
std::span<const TSkinColours> EmbeddedSkins() {
    return kSkins;
}

// An index outside the table, such as -1 for a skin file or no skin, gives a null QString.
QString SkinName(int index) {
    return index >= 0 && index < kSkinCount ? QString::fromLatin1(kSkins[index].Name) : QString();
}

std::span<const TRolePair> ReadablePairs() {
    return kPairs;
}

// The ratio is symmetric and runs from 1 for equal luminance to 21 for black against white: (1 +
// 0.05) / (0 + 0.05).
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Moves the text's OKLab lightness away from the background's lightness in steps of 0.02, keeping
// a and b (FromLab may still shrink the chroma). Fifty steps can cross the whole 0..1 range. If
// lightness leaves that range first, the text becomes black or white with its own alpha.
QColor Readable(const QColor& text, const QColor& background, double ratio) {
    if (ContrastRatio(text, background) >= ratio) return text;
    TLab lab = ToLab(text);
    const double bgL = ToLab(background).L;
    // Away from the background's lightness, in small steps, keeping the hue.
    const double step = lab.L >= bgL ? 0.02 : -0.02;
    for (int i = 0; i < 50; ++i) {
        lab.L += step;
        if (lab.L < 0 || lab.L > 1) break;
        const QColor c = FromLab(lab, text.alpha());
        if (ContrastRatio(c, background) >= ratio) return c;
    }
    QColor c = BlackOrWhite(background);
    c.setAlpha(text.alpha());
    return c;
}

// Starts at 21, the highest ratio possible, so an empty list of backgrounds gives 21 and any text
// passes.
double WeakestContrast(const QColor& text, std::span<const QColor> backgrounds) {
    double w = 21;
    for (const QColor& b : backgrounds)
        w = std::min(w, ContrastRatio(text, b));
    return w;
}

// Each pass adjusts the colour against every background in turn. A later background can pull it
// back below the ratio on an earlier one, so the weakest contrast is checked again before each
// pass and after the last.
QColor ReadableOnAll(const QColor& text, std::span<const QColor> backgrounds, double ratio) {
    auto weakest = [&backgrounds](const QColor& c) { return WeakestContrast(c, backgrounds); };
    QColor c = text;
    for (int pass = 0; pass < 3 && weakest(c) < ratio; ++pass)
        for (const QColor& b : backgrounds)
            c = Readable(c, b, ratio);
    if (weakest(c) >= ratio) return c;
    // Backgrounds too far apart for a lightness between them: the stronger of black and white on all.
    c = weakest(Qt::black) >= weakest(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    // The fallback is whichever of black and white has the better weakest contrast, even when
    // neither reaches the ratio.
    c.setAlpha(text.alpha());
    return c;
}

// Only the Active and Inactive groups are adjusted. Mid is made to read against the window text,
// not the other way round, so WindowText must already be final when this runs.
void KeepCaptionBarsReadable(QPalette& p) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Mid, // a little over the floor, for the caption's smoothed edges
                   Readable(p.color(group, QPalette::Mid), p.color(group, QPalette::WindowText), 4.6));
}

QColor ShiftColour(const QColor& c, int brightness, int hue) {
    // With no shift at all, the colour is returned untouched, which also avoids the rounding of a
    // round trip through OKLab.
    if (brightness == 0 && hue == 0) return c;
    TLab lab = ToLab(c);
    const double b = std::clamp(brightness, kMinBrightness, kMaxBrightness) / 100.0;
    constexpr double kReach = 0.5; // the farthest the bar moves lightness, as a share of the way
    // Darkening scales L toward 0 and lightening moves it toward 1, each by at most half the way.
    // For L = 0.6, brightness -100 gives 0.3, 50 gives 0.6 + 0.4 × 0.25 = 0.7, and 100 gives 0.8.
    lab.L = b < 0 ? lab.L * (1 + kReach * b) : lab.L + (1 - lab.L) * kReach * b;
    if (hue != 0) {
        // One hue unit is 1/256 of a full turn of the a–b plane, so hue 64 turns (a, b) into (-b,
        // a). L is untouched, which keeps contrasts, and the chroma stays unless FromLab must
        // reduce it.
        const double turn = std::clamp(hue, kMinHue, kMaxHue) * 2 * M_PI / 256.0;
        const double a = lab.a * std::cos(turn) - lab.b * std::sin(turn);
        lab.b = lab.a * std::sin(turn) + lab.b * std::cos(turn);
        lab.a = a;
    }
    return FromLab(lab, c.alpha());
}

QPalette SkinPalette(const TSkinColours& skin, int brightness, int hue) {
    // Every colour group and role is shifted, NoRole excepted, and the shifted colours are then
    // checked for readability.
    QPalette p = BasePalette(skin);
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            if (role == QPalette::NoRole) continue;
            p.setColor(group, role, ShiftColour(p.color(group, role), brightness, hue));
        }
    }
    // Whatever the shifts did, text stays readable on each of its backgrounds.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const TRolePair& pair : kPairs) {
            // The backgrounds are those of every pair sharing this text role. A role listed twice,
            // such as Text, is simply checked again on its already adjusted colour.
            std::vector<QColor> backgrounds;
            for (const TRolePair& other : kPairs)
                if (other.Text == pair.Text) backgrounds.push_back(p.color(group, other.Background));
            p.setColor(group, pair.Text, ReadableOnAll(p.color(group, pair.Text), backgrounds));
        }
    // This must follow the text fixes, because Mid is checked against the final WindowText.
    KeepCaptionBarsReadable(p);
    // A grid's selection stays as visible when the grid loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    return p;
}

QColor FrameColour(const QPalette& p) {
    // Between the text and the box, then away from every surface a frame borders until it stands out.
    QColor c = Mix(p.color(QPalette::Text), p.color(QPalette::Base), 0.35);
    for (int pass = 0; pass < 3; ++pass)
        for (QPalette::ColorRole surface : {QPalette::Base, QPalette::Window, QPalette::Button})
            c = Readable(c, p.color(surface), kFrameContrast + 0.5); // a margin for smoothed edges
    return c;
}

QColor GridLineColour(const QPalette& p) {
    // From the palette's mid tone, away from the cells until the line shows on either kind of row.
    QColor c = p.color(QPalette::Mid);
    for (int pass = 0; pass < 3; ++pass)
        for (QPalette::ColorRole surface : {QPalette::Base, QPalette::AlternateBase})
            c = Readable(c, p.color(surface), kFrameContrast + 0.2);
    return c;
}

QString ShiftStyleSheet(const QString& sheet, int brightness, int hue) {
    // With no shift, the sheet is returned unchanged, not rebuilt.
    if (brightness == 0 && hue == 0) return sheet;
    // Matches #rrggbb or #rgb followed by a word boundary, or rgb() with three integers. Four- and
    // eight-digit hex, rgba(), percentages and colour names do not match and stay as written.
    static const QRegularExpression colour(
        QStringLiteral("#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b|rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*("
                       "\\d{1,3})\\s*\\)"));
    QString out;
    qsizetype last = 0;
    for (auto it = colour.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QColor c;
        if (m.capturedLength(1) > 0)
            c = QColor(QLatin1Char('#') + m.captured(1));
        else
            c = QColor(std::min(255, m.captured(2).toInt()), std::min(255, m.captured(3).toInt()),
                       std::min(255, m.captured(4).toInt()));
        // Copies the text between the previous match and this one unchanged.
        out += sheet.mid(last, m.capturedStart() - last);
        // The shifted colour is always written as #rrggbb, whichever form it was matched in.
        out += ShiftColour(c, brightness, hue).name();
        last = m.capturedEnd();
    }
    // The text after the last match, or the whole sheet when nothing matched.
    out += sheet.mid(last);
    return out;
}

} // namespace tellary
