// The embedded skins: named, light and dark, every text readable on its background as designed and
// under any brightness and hue; frames, check marks and icons standing out as the controls draw them;
// the selection as visible without the focus; the shifts reach style sheets too.
#include "shell/skins/Skins.h"
#include "browser/RollUpPanel.h"
#include "shell/skins/Artwork.h"
#include "shell/skins/SkinEngine.h"
#include "shell/skins/SkinSheet.h"
#include "shell/skins/SkinStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tellary;

namespace {

// Every skin as designed and at the far ends of its shifts.
struct TShifted {
    int Skin, Brightness, Hue;
    QString Name() const {
        return QStringLiteral("%1 at %2/%3").arg(SkinName(Skin)).arg(Brightness).arg(Hue);
    }
};

std::vector<TShifted> Extremes() {
    std::vector<TShifted> out;
    for (int i = 0; i < kSkinCount; ++i)
        for (int brightness : {-100, 0, 100})
            for (int hue : {0, 128, 250})
                out.push_back({i, brightness, hue});
    return out;
}

// The strongest contrast any pixel of `rect` in `image` has against `against`.
double StrongestIn(const QImage& image, const QRect& rect, const QColor& against) {
    double best = 1;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, ContrastRatio(image.pixelColor(x, y), against));
    return best;
}

// How text painted inside `around` stands out from the surface just around it: its strongest pixel (a
// glyph's solid stem, against the surface at the left edge) against each pixel of the rows two above
// and two below the rows the text takes; the weakest of those.
double TextContrast(const QImage& image, const QRect& around) {
    const QRect r = around.intersected(image.rect());
    const QColor surface = image.pixelColor(r.left(), r.center().y());
    QColor text = surface;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (ContrastRatio(image.pixelColor(x, y), surface) > ContrastRatio(text, surface))
                text = image.pixelColor(x, y);
    int first = r.bottom(), last = r.top();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (ContrastRatio(image.pixelColor(x, y), text) < 1.5) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    if (first > last) return 1; // no text drawn
    double weakest = 21;
    for (int y : {first - 2, last + 2})
        for (int x = r.left(); x <= r.right(); ++x)
            weakest = std::min(weakest,
                               ContrastRatio(text, image.pixelColor(x, std::clamp(y, r.top(), r.bottom()))));
    return weakest;
}

} // namespace

class SkinsTest : public QObject {
    Q_OBJECT
  private slots:
    void skinsAreNamedLightAndDark() {
        QSet<QString> names;
        int dark = 0;
        for (int i = 0; i < kSkinCount; ++i) {
            QVERIFY(!SkinName(i).isEmpty());
            names.insert(SkinName(i));
            const TSkinColours& s = EmbeddedSkins()[static_cast<size_t>(i)];
            QCOMPARE(s.Dark, QColor(s.Window).lightnessF() < 0.5);
            dark += s.Dark;
        }
        QCOMPARE(names.size(), kSkinCount);
        QVERIFY(dark >= 8 && dark <= kSkinCount - 8);
        QVERIFY(!EmbeddedSkins()[21].Dark); // the default is a light one
    }

    // As designed, the text colours need no correction; shifted, they are corrected where needed.
    void textStaysReadable() {
        for (int i = 0; i < kSkinCount; ++i) {
            const TSkinColours& skin = EmbeddedSkins()[static_cast<size_t>(i)];
            const QPalette plain = SkinPalette(skin, 0, 0);
            QCOMPARE(plain.color(QPalette::Text), QColor(skin.Text));
            QCOMPARE(plain.color(QPalette::Highlight), QColor(skin.Highlight));
            for (int brightness : {-100, -60, 0, 40, 100}) {
                for (int hue : {0, 50, 128, 200, 250}) {
                    const QPalette p = SkinPalette(skin, brightness, hue);
                    // A roll-up panel's caption bar: window text on the Mid colour.
                    const double caption =
                        ContrastRatio(p.color(QPalette::WindowText), p.color(QPalette::Mid));
                    QVERIFY2(caption >= 4.5, qPrintable(QStringLiteral("%1 at %2/%3: caption bar %4")
                                                            .arg(SkinName(i))
                                                            .arg(brightness)
                                                            .arg(hue)
                                                            .arg(caption)));
                    for (const TRolePair& pair : ReadablePairs()) {
                        const double ratio = ContrastRatio(p.color(pair.Text), p.color(pair.Background));
                        if (ratio < 4.5)
                            QFAIL(qPrintable(QStringLiteral("%1 at %2/%3: role %4 on %5 is %6")
                                                 .arg(SkinName(i))
                                                 .arg(brightness)
                                                 .arg(hue)
                                                 .arg(pair.Text)
                                                 .arg(pair.Background)
                                                 .arg(ratio)));
                    }
                }
            }
        }
    }

    void shiftsMoveLightnessAndHue() {
        const QColor blue(0x2c, 0x5a, 0x8c);
        QCOMPARE(ShiftColour(blue, 0, 0), blue);
        QVERIFY(ShiftColour(blue, -100, 0).lightnessF() < blue.lightnessF() - 0.1);
        QVERIFY(ShiftColour(blue, 100, 0).lightnessF() > blue.lightnessF() + 0.1);
        const QColor turned = ShiftColour(blue, 0, 128); // half a turn: blue goes orange-brown
        QVERIFY(turned.red() > turned.blue());
        // A grey has no hue to turn.
        const QColor grey(0x80, 0x80, 0x80);
        QVERIFY(std::abs(ShiftColour(grey, 0, 100).red() - 0x80) <= 1);
        QCOMPARE(ShiftColour(blue, 0, 128).alpha(), 255);
    }

    void styleSheetColoursShift() {
        const QString sheet = QStringLiteral("QToolBar { background: #2c5a8c; border: 1px solid #fff; "
                                             "color: rgb(10, 20, 30); } /* #zz stays */");
        QCOMPARE(ShiftStyleSheet(sheet, 0, 0), sheet);
        const QString dark = ShiftStyleSheet(sheet, -100, 0);
        QVERIFY(!dark.contains(QStringLiteral("#2c5a8c")));
        QVERIFY(!dark.contains(QStringLiteral("rgb(")));
        QVERIFY(dark.contains(QStringLiteral("/* #zz stays */")));
        QVERIFY(dark.startsWith(QStringLiteral("QToolBar { background: #")));
        QCOMPARE(dark.count(QLatin1Char('#')), sheet.count(QLatin1Char('#')) + 1);
    }

    // Every url() of a skin's sheet names one of the program's resources or the copy the engine gave;
    // anything else (refused, malformed, or spelt with escapes) becomes none.
    void sheetUrlsAreRewritten() {
        QStringList asked;
        const TSkinPictureCopy copy = [&](const QString& file, QString& why) {
            asked << file;
            if (file == QLatin1String("ok.png")) return QStringLiteral("/private/0.png");
            why = QStringLiteral("refused");
            return QString();
        };
        const QString sheet = QStringLiteral(
            "A { image: url(:/own.png); } B { image: url( \"ok.png\" ); } C { border-image: URL('pipe') 1; } "
            "D { image: url(ok.png); } E { image: url(unclosed");
        const TSafeSheet safe = SafeSkinSheet(sheet, copy);
        QCOMPARE(safe.Sheet,
                 QStringLiteral("A { image: url(:/own.png); } B { image: url(\"/private/0.png\"); } "
                                "C { border-image: none 1; } D { image: url(\"/private/0.png\"); } "
                                "E { image: noneunclosed"));
        QCOMPARE(asked, QStringList({QStringLiteral("ok.png"), QStringLiteral("pipe")})); // each file once
        QCOMPARE(safe.Refused, QStringList{QStringLiteral("pipe: refused")});
        // An escape could spell url( past the scan: backslashes are left out.
        const TSafeSheet escaped = SafeSkinSheet(QStringLiteral("A { image: \\75 rl(pipe); }"), copy);
        QVERIFY(!escaped.Sheet.contains(QLatin1Char('\\')));
        QVERIFY(!escaped.Refused.isEmpty());
    }

    // A skin file naming a pipe, a device and a picture: the skin goes on at once, Qt gets a private
    // copy of the picture and nothing of the others; a skin larger than a skin can be is refused.
    void skinFilesLoadOnlyBoundedRegularPictures() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe.png")),
                      png = dir.filePath(QStringLiteral("p.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(png));
        const QString skin = dir.filePath(QStringLiteral("mine.qss"));
        QFile f(skin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("QPushButton { image: url(%1); } QToolButton { image: url(/dev/zero); } "
                               "QCheckBox::indicator { image: url(\"%2\"); }")
                    .arg(fifo, png)
                    .toUtf8());
        f.close();
        TSkinEngine engine;
        QString why;
        QVERIFY(engine.LoadSkinFile(skin, &why));
        QVERIFY2(why.contains(fifo) && why.contains(QStringLiteral("/dev/zero")), qPrintable(why));
        const QString applied = qApp->styleSheet();
        QVERIFY(!applied.contains(fifo) && !applied.contains(QStringLiteral("/dev/zero")));
        QVERIFY(!applied.contains(png));
        const qsizetype at = applied.indexOf(QStringLiteral("url(\"")) + 5;
        const QString copied = applied.mid(at, applied.indexOf(QLatin1Char('"'), at) - at);
        QCOMPARE(QImage(copied).pixelColor(0, 0), QColor(Qt::red));
        QPushButton button;
        button.show();
        button.grab(); // drawn with the sheet on

        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kMaxSkinSheetBytes + 1, ' '));
        f.close();
        QVERIFY(!engine.LoadSkinFile(skin, &why));
        QCOMPARE(why, QStringLiteral("larger than 256 KB"));
        QCOMPARE(engine.SkinFile(), skin); // the skin in use stays
    }

    // Frames, links and the toolbar's strokes against every surface they sit on; the selection keeps
    // its colours when the grid loses the focus.
    void controlsStandOut() {
        for (const TShifted& t : Extremes()) {
            const QPalette p = SkinPalette(EmbeddedSkins()[static_cast<size_t>(t.Skin)], t.Brightness, t.Hue);
            const QColor frame = FrameColour(p);
            for (QPalette::ColorRole surface : {QPalette::Base, QPalette::Window, QPalette::Button}) {
                const double ratio = ContrastRatio(frame, p.color(surface));
                QVERIFY2(ratio >= 3.0,
                         qPrintable(t.Name() +
                                    QStringLiteral(": frame on role %1 is %2").arg(surface).arg(ratio)));
            }
            for (QPalette::ColorRole surface : {QPalette::Base, QPalette::Window}) {
                const double link = ContrastRatio(p.color(QPalette::Link), p.color(surface));
                QVERIFY2(link >= 4.5, qPrintable(t.Name() + QStringLiteral(": link %1").arg(link)));
            }
            for (QPalette::ColorRole surface : {QPalette::Window, QPalette::Button}) {
                const double ink = ContrastRatio(ToolInk(p.color(surface)), p.color(surface));
                QVERIFY2(ink >= 3.0, qPrintable(t.Name() + QStringLiteral(": icon strokes %1").arg(ink)));
            }
            for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
                QCOMPARE(p.color(QPalette::Inactive, role), p.color(QPalette::Active, role));
        }
    }

    // What the controls draw, in the skin's own style: the edge of an input box, a list, a check box
    // and a radio button stands out from the window, and the check mark from the box it is in.
    void drawnControlsStandOut() {
        TSkinEngine engine;
        for (const TShifted& t : Extremes()) {
            if (t.Hue == 128) continue; // the turned middle adds nothing the ends do not show
            engine.SetSkinIndex(t.Skin);
            engine.SetBrightness(t.Brightness);
            engine.SetHue(t.Hue);
            QVERIFY(dynamic_cast<TSkinStyle*>(QApplication::style()));
            const QPalette p = engine.Palette();
            const QColor window = p.color(QPalette::Window), base = p.color(QPalette::Base);

            QWidget host;
            host.setAutoFillBackground(true);
            auto* edit = new QLineEdit(&host);
            edit->setGeometry(10, 10, 120, 24);
            auto* list = new QComboBox(&host);
            list->addItem(QStringLiteral("NY"));
            list->setGeometry(10, 40, 120, 24);
            auto* check = new QCheckBox(QStringLiteral("Check"), &host);
            check->setChecked(true);
            check->setGeometry(10, 70, 120, 24);
            auto* radio = new QRadioButton(QStringLiteral("Radio"), &host);
            radio->setChecked(true);
            radio->setGeometry(10, 100, 120, 24);
            host.resize(140, 130);
            const QImage image = host.grab().toImage().scaled(host.size());

            auto edgeOf = [](const QWidget* w) {
                // A band across the control's left edge, at its middle height.
                return QRect(w->x(), w->y() + w->height() / 2 - 1, 3, 3);
            };
            for (const QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(list)}) {
                const double ratio = StrongestIn(image, edgeOf(w), window);
                QVERIFY2(
                    ratio >= 3.0,
                    qPrintable(t.Name() +
                               QStringLiteral(": %1 edge %2").arg(w->metaObject()->className()).arg(ratio)));
            }
            for (QAbstractButton* b :
                 {static_cast<QAbstractButton*>(check), static_cast<QAbstractButton*>(radio)}) {
                QStyleOptionButton opt;
                opt.initFrom(b);
                const bool isCheck = b == check;
                const QRect box =
                    b->style()
                        ->subElementRect(
                            isCheck ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b)
                        .translated(b->pos());
                const QRect edge(box.left(), box.center().y() - 1, 2, 3);
                const double ratio = StrongestIn(image, edge, window);
                QVERIFY2(ratio >= 3.0,
                         qPrintable(t.Name() + QStringLiteral(": %1 edge %2").arg(b->text()).arg(ratio)));
                const QRect mark =
                    box.adjusted(box.width() / 3, box.height() / 3, -box.width() / 3, -box.height() / 3);
                const double markRatio = StrongestIn(image, mark, base);
                QVERIFY2(markRatio >= 3.0,
                         qPrintable(t.Name() + QStringLiteral(": %1 mark %2").arg(b->text()).arg(markRatio)));
            }
        }
        engine.SetNoTheme();
    }

    // Text as the style really paints it, not only as the palette pairs it: the search panel's labels on
    // a tab page, the panel's caption bar, the page tabs, a button and the column titles, each at 4.5:1
    // against the surface drawn around it, in every skin at the ends of brightness and hue (the style
    // draws pages, tabs, buttons and titles in shades of its own, lighter or darker than the palette's).
    void paintedTextStaysReadable() {
        TSkinEngine engine;
        for (const TShifted& t : Extremes()) {
            engine.SetSkinIndex(t.Skin);
            engine.SetBrightness(t.Brightness);
            engine.SetHue(t.Hue);

            QWidget host;
            QFont big = host.font(); // solid stems to measure
            big.setPixelSize(16);
            big.setBold(true);
            host.setFont(big);
            auto* pages = new QTabWidget(&host);
            auto* page = new QWidget;
            pages->addTab(page, QStringLiteral("ABA Numbers"));
            pages->addTab(new QWidget, QStringLiteral("Routing"));
            auto* panel = new TRollUpPanel(QStringLiteral("Search Options"), page);
            auto* label = new QLabel(QStringLiteral("Bank Name:"), panel->Content());
            label->move(12, 12);
            auto* find = new QPushButton(QStringLiteral("Find"), panel->Content());
            find->move(200, 8);
            panel->Content()->setMinimumHeight(60);
            panel->setGeometry(8, 8, 320, 100);
            auto* grid = new QTableWidget(2, 1, page);
            grid->setHorizontalHeaderLabels({QStringLiteral("Bank City")});
            grid->setGeometry(8, 120, 320, 100);
            pages->setGeometry(0, 0, 360, 270);
            host.resize(360, 270);
            host.show();
            const QImage image = host.grab().toImage().scaled(host.size());

            auto in = [&host](const QWidget* w, const QRect& r) {
                return QRect(w->mapTo(&host, r.topLeft()), r.size());
            };
            const QTabBar* tabs = pages->tabBar();
            const QLabel* caption = nullptr;
            for (const QLabel* l : panel->findChildren<QLabel*>())
                if (l->text() == panel->Caption()) caption = l;
            QVERIFY(caption);
            const QHeaderView* titles = grid->horizontalHeader();
            const struct {
                const char* what;
                QRect around;
            } texts[] = {
                {"label", in(label, label->rect().adjusted(-3, -3, 3, 3))},
                {"caption bar", in(caption->parentWidget(), QRect(caption->x() - 2, 0, caption->width() + 4,
                                                                  caption->parentWidget()->height()))},
                {"selected tab", in(tabs, tabs->tabRect(0).adjusted(4, 4, -4, -3))},
                {"other tab", in(tabs, tabs->tabRect(1).adjusted(4, 4, -4, -3))},
                {"button", in(find, find->rect().adjusted(4, 4, -4, -4))},
                {"column title", in(titles, QRect(titles->sectionViewportPosition(0) + 4, 1,
                                                  titles->sectionSize(0) - 8, titles->height() - 2))},
            };
            for (const auto& text : texts) {
                const double ratio = TextContrast(image, text.around);
                QVERIFY2(ratio >= 4.5,
                         qPrintable(t.Name() +
                                    QStringLiteral(": %1 text %2").arg(QLatin1String(text.what)).arg(ratio)));
            }
        }
        engine.SetNoTheme();
    }

    // The grid's column and row lines, and a slider's groove, handle and ticks, as the skin's style draws
    // them: each stands out from what it lies on by 3:1 at least (no skin draws a line or tick that fades
    // into its background).
    void linesAndSlidersStandOut() {
        TSkinEngine engine;
        for (const TShifted& t : Extremes()) {
            if (t.Hue == 128) continue;
            engine.SetSkinIndex(t.Skin);
            engine.SetBrightness(t.Brightness);
            engine.SetHue(t.Hue);
            const QPalette p = engine.Palette();
            for (QPalette::ColorRole cells : {QPalette::Base, QPalette::AlternateBase}) {
                const double ratio = ContrastRatio(GridLineColour(p), p.color(cells));
                QVERIFY2(ratio >= 3.0,
                         qPrintable(t.Name() +
                                    QStringLiteral(": grid line on role %1 is %2").arg(cells).arg(ratio)));
            }

            QWidget host;
            host.setAutoFillBackground(true);
            auto* grid = new QTableWidget(3, 3, &host);
            grid->setShowGrid(true);
            grid->setGeometry(10, 10, 240, 110);
            auto* slider = new QSlider(Qt::Horizontal, &host);
            slider->setRange(-100, 100);
            slider->setTickInterval(10);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setGeometry(10, 130, 240, 32);
            host.resize(260, 170);
            const QImage image = host.grab().toImage().scaled(host.size());
            const QColor window = p.color(QPalette::Window), base = p.color(QPalette::Base);

            // The line at the right edge of the first column, in the middle of the second row.
            const QPoint line = grid->viewport()->mapTo(
                &host, QPoint(grid->columnViewportPosition(0) + grid->columnWidth(0) - 1,
                              grid->rowViewportPosition(1) + grid->rowHeight(1) / 2));
            const double lineRatio = StrongestIn(image, QRect(line.x() - 1, line.y(), 3, 1), base);
            QVERIFY2(lineRatio >= 3.0,
                     qPrintable(t.Name() + QStringLiteral(": grid line drawn %1").arg(lineRatio)));

            QStyleOptionSlider opt;
            opt.initFrom(slider);
            opt.orientation = Qt::Horizontal;
            opt.minimum = slider->minimum();
            opt.maximum = slider->maximum();
            opt.sliderPosition = opt.sliderValue = slider->value();
            opt.tickPosition = slider->tickPosition();
            opt.tickInterval = slider->tickInterval();
            opt.subControls = QStyle::SC_All;
            const QStyle* style = slider->style();
            const QRect handle =
                style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
                    .translated(slider->pos());
            const QRect groove =
                style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider)
                    .translated(slider->pos());
            const struct {
                const char* what;
                QRect band;
            } parts[] = {
                {"handle", QRect(handle.left(), handle.center().y() - 1, 2, 3)},
                {"groove", QRect(groove.left(), groove.center().y() - 1, 2, 3)},
                // The ticks: the strip under the groove, at the first tick (the slider's left end).
                {"ticks", QRect(slider->x(), groove.bottom() + 2, 12,
                                slider->y() + slider->height() - groove.bottom() - 2)},
            };
            for (const auto& part : parts) {
                const double ratio = StrongestIn(image, part.band, window);
                QVERIFY2(
                    ratio >= 3.0,
                    qPrintable(t.Name() +
                               QStringLiteral(": slider %1 %2").arg(QLatin1String(part.what)).arg(ratio)));
            }
        }
        engine.SetNoTheme();
    }
};

QTEST_MAIN(SkinsTest)
#include "SkinsTest.moc"
