// The page catalogue, the search panels (labels, limits, lists, menus), the key filters, upper-casing and
// the status panels' design.
#include "browser/Catalogue.h"
#include "browser/KeyFilter.h"
#include "browser/RollUpPanel.h"
#include "browser/SearchPanel.h"
#include "browser/StatusPanels.h"
#include "browser/TextFit.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tellary;

namespace {

// Builds a QString from the view's pointer and length, so the view needs no terminating null; each
// byte is read as one Latin-1 character.
QString Q(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Returns the text of each item in the button's menu, skipping separators, and appends "*" to
// checked items, so "Manual Search*" means that item is checked.
QStringList MenuTexts(QToolButton* b) {
    QStringList out;
    for (QAction* a : b->menu()->actions())
        if (!a->isSeparator()) out << a->text() + (a->isChecked() ? "*" : "");
    return out;
}

} // namespace

class PagesTest : public QObject {
    Q_OBJECT
  private slots:
    // For each page, TableOfTag must give back that page's table. Only pages with a nonzero table
    // are checked for the reverse mapping and for sharing the table's caption.
    void pagesTagsAndTables() {
        QStringList captions;
        QList<int> tags;
        for (const TPageSpec& p : Pages()) {
            captions << Q(p.Caption);
            tags << p.Tag;
            QCOMPARE(TableOfTag(p.Tag), p.Table);
            if (p.Table) {
                QCOMPARE(TagOfTable(p.Table), p.Tag);
                QCOMPARE(Q(TableSpec(p.Table).Caption), Q(p.Caption));
            }
        }
        // There are twelve pages in this order. Their tags below are not sequential, so a page's
        // position in the list is not its tag.
        QCOMPARE(captions, (QStringList{"ABA Numbers", "Routing Numbers", "BINs - MasterCard", "BINs - VISA",
                                        "BINs - AMEX", "US ZiP Codes", "US Busy Phones", "SSN",
                                        "US Dial Area Codes", "US States", "UK States", "Notes"}));
        QCOMPARE(tags, (QList<int>{0, 8, 2, 3, 4, 1, 5, 10, 11, 6, 7, 9}));
        QStringList files;
        for (int t : OpeningOrder())
            files << Q(TableSpec(t).FileName);
        // The eleven table files open in an order of their own, which is not the page order.
        QCOMPARE(files,
                 (QStringList{"aba.dat", "zips.dat", "mc.dat", "visa.dat", "amex.dat", "phones.dat",
                              "statesus.dat", "ssn.dat", "dialcode.dat", "statesuk.dat", "routings.dat"}));
    }

    void keyFilters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The filter kinds are passed as int because the data columns are declared as int.
        const int digits = int(TKeyFilter::Digits), phone = int(TKeyFilter::Phone),
                  none = int(TKeyFilter::None);
        // Digits keeps only the four digits of the typed text.
        QTest::newRow("digits") << digits << "a1 b2-(3);x4"
                                << "1234";
        // Phone keeps digits, brackets and dashes, and drops the space, the x and the semicolon.
        QTest::newRow("phone") << phone << "(212) 555-01x9;"
                               << "(212)555-019";
        QTest::newRow("any") << none << "ab; 1-"
                             << "ab; 1-";
    }

    void keyFilters() {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QLineEdit edit;
        // The filter object has the edit as its parent, so it is destroyed with the edit.
        edit.installEventFilter(new TKeyFilterObject(TKeyFilter(filter), &edit));
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), kept);
        // Backspace gets through; control characters other than it do not.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), kept.left(kept.size() - 1));
        // Only the restrictive filters need these checks, since None passes control characters
        // anyway.
        if (filter != int(TKeyFilter::None)) {
            // The editing shortcuts get through although they type control characters.
            edit.setText(QStringLiteral("12"));
            QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
            QCOMPARE(edit.text(), QString());
            // Ctrl+A selected "12" and Ctrl+X cut it to the clipboard; Ctrl+Z then brings it back.
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(edit.text(), QStringLiteral("12"));
            // Text set by the program passes unchecked.
            edit.setText(QStringLiteral("ab;c"));
            QCOMPARE(edit.text(), QStringLiteral("ab;c"));
        }
    }

    void pasteGoesThroughTheFilterThenTheLimit_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        const int digits = int(TKeyFilter::Digits), phone = int(TKeyFilter::Phone);
        // The filter runs before the length limit: "abc1234567890" becomes "1234567890", which is
        // then cut to 9. Limiting first would keep "abc123456" and end with only "123456".
        QTest::newRow("letters dropped before the limit") << digits << 9 << "abc1234567890"
                                                          << "123456789";
        // The filter leaves "(212)555-010012", and the 13-character limit cuts it back to
        // "(212)555-0100".
        QTest::newRow("phone keeps brackets and dashes") << phone << 13 << "(212) 555-0100 x12"
                                                         << "(212)555-0100";
        QTest::newRow("line breaks and tabs") << digits << 5 << "\t00501\r\n"
                                              << "00501";
        // "77" is a marker for this row: nothing survives the filter, so each route must leave the
        // box as it was before the paste.
        QTest::newRow("nothing left") << digits << 9 << "n/a"
                                      << "77";
    }

    void pasteGoesThroughTheFilterThenTheLimit() {
        QFETCH(int, filter);
        QFETCH(int, maxLength);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        enum Route { CtrlV, ShiftInsert, ContextMenu, Drop };
        // Each data row is tried through all four ways text can arrive, each on a fresh edit.
        for (Route route : {CtrlV, ShiftInsert, ContextMenu, Drop}) {
            QLineEdit edit;
            edit.setMaxLength(maxLength);
            edit.installEventFilter(new TKeyFilterObject(TKeyFilter(filter), &edit));
            // A paste replaces the selected text; a drop goes into an empty box.
            const QString before = route == Drop ? QString() : QStringLiteral("77");
            edit.setText(before);
            // Selecting all the text first makes a paste replace "77" instead of adding to it.
            edit.selectAll();
            QGuiApplication::clipboard()->setText(pasted);
            switch (route) {
            case CtrlV:
                QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
                break;
            case ShiftInsert:
                QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
                break;
            case ContextMenu: {
                // The box's own menu: its Paste item, triggered while the menu is open.
                QTimer::singleShot(0, [] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu) return;
                    for (QAction* a : menu->actions())
                        if (a->text().startsWith(QLineEdit::tr("&Paste"))) a->trigger();
                    menu->close();
                });
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                        edit.mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(&edit, &event);
                break;
            }
            case Drop: {
                QMimeData data;
                data.setText(pasted);
                // The drag-enter event is sent before the drop.
                QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&edit, &enter);
                QDropEvent event(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&edit, &event);
                break;
            }
            }
            // Where the marker "77" is expected, the box must still hold its earlier text: "77"
            // for the paste routes, or empty for a drop.
            QCOMPARE(edit.text(), kept == QLatin1String("77") ? before : kept); // "77": nothing pasted
        }
    }

    void upperCaseBoxesTypedAndSet() {
        QLineEdit edit;
        edit.setValidator(new TUpperCaseValidator(&edit));
        QSignalSpy changes(&edit, &QLineEdit::textChanged);
        QTest::keyClicks(&edit, QStringLiteral("bank "));
        // É and ü have no key codes, so they are sent as text with Key_unknown.
        for (QChar c : QStringLiteral("\u00e9\u00fc"))
            QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(edit.text(), QStringLiteral("BANK \u00c9\u00dc"));
        // One change per typed character: five for "bank " and two for the accented letters, which
        // makes seven.
        QCOMPARE(changes.size(), 7);
        changes.clear();
        edit.setText(QStringLiteral("first national"));
        QCOMPARE(edit.text(), QStringLiteral("FIRST NATIONAL"));
        // One change notification, already upper-cased (the find and filter handlers run on it).
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().at(0).toString(), QStringLiteral("FIRST NATIONAL"));
        // Characters outside the code page are left to the conversion at the engine's edge.
        QCOMPARE(TUpperCaseValidator::Upper(QStringLiteral("\u0101b")), QStringLiteral("\u0101B"));
    }

    void searchPanelsFollowTheCatalogue() {
        for (int table = 1; table <= kTableCount; ++table) {
            const TTableEntry& entry = TableSpec(table);
            if (!entry.HasSearchPanel()) continue;
            QWidget host;
            // The panel's boxes are checked by index against the entry's criteria in the same
            // order.
            TSearchPanel sp = BuildSearchPanel(entry, &host);
            QCOMPARE(sp.Panel->Caption(), QStringLiteral("Search Options"));
            QCOMPARE(sp.Boxes.size(), entry.Criteria.size());
            for (size_t i = 0; i < entry.Criteria.size(); ++i) {
                const TCriterion& c = entry.Criteria[i];
                const int n = static_cast<int>(i);
                // Each box carries its exact label.
                QLabel* label = nullptr;
                // Finds the label whose buddy is this box. If several labels qualify, the last one
                // found is used.
                for (QLabel* l : sp.Panel->findChildren<QLabel*>())
                    if (l->buddy() == sp.Boxes[i]) label = l;
                QVERIFY(label);
                QCOMPARE(label->text(), Q(c.Label));
                if (c.Kind == TBoxKind::Edit) {
                    QLineEdit* e = sp.Edit(n);
                    QVERIFY(e);
                    QCOMPARE(e->maxLength(), c.MaxLength);
                    // An edit box has a validator exactly when its criterion asks for upper case.
                    QCOMPARE(e->validator() != nullptr, c.UpperCase);
                } else {
                    QComboBox* l = sp.List(n);
                    QVERIFY(l);
                    QVERIFY(!l->isEditable());
                    QCOMPARE(l->itemText(0), QString());
                    QCOMPARE(l->count(), static_cast<int>(ListEntries(c.Kind).size()));
                    // Lists are not editable and start with an empty first entry. A state list
                    // starts on that entry, index 0, while other lists start with nothing current,
                    // index -1; in both cases the box text is empty.
                    QCOMPARE(l->currentIndex(), c.Kind == TBoxKind::StateList ? 0 : -1);
                    QCOMPARE(sp.BoxText(n), QString());
                }
            }
            QCOMPARE(sp.FindButton->text(), QStringLiteral("Find"));
            QCOMPARE(sp.FilterButton->text(), QStringLiteral("Filter"));
            // Both buttons use MenuButtonPopup mode, so a click on the button itself acts and only
            // the arrow opens the menu.
            QCOMPARE(sp.FindButton->popupMode(), QToolButton::MenuButtonPopup);
            QCOMPARE(sp.FilterButton->popupMode(), QToolButton::MenuButtonPopup);
            // Manual Search and Manual Filter start checked; Clear Filters is a plain item, not a
            // checkable mode.
            QCOMPARE(MenuTexts(sp.FindButton), (QStringList{"Auto Search", "Manual Search*"}));
            QCOMPARE(MenuTexts(sp.FilterButton),
                     (QStringList{"Auto Filter", "Manual Filter*", "Match Anywhere", "Clear Filters"}));
            QVERIFY(!sp.ClearFilters->isCheckable());
        }
    }

    void pickListEntries() {
        const auto states = ListEntries(TBoxKind::StateList);
        // The state list has 66 entries, 5 of them "AE". Index 0 is taken by the entry before
        // "AL", which is index 1, and "WY" is the last one.
        QCOMPARE(states.size(), size_t(66));
        QCOMPARE(std::count(states.begin(), states.end(), "AE"), 5);
        QCOMPARE(Q(states[1]), QStringLiteral("AL"));
        QCOMPARE(Q(states[65]), QStringLiteral("WY"));
        QCOMPARE(ListEntries(TBoxKind::VisaCardType1).size(), size_t(5));
        QCOMPARE(ListEntries(TBoxKind::VisaCardType2).size(), size_t(15));
        QCOMPARE(Q(ListEntries(TBoxKind::VisaCardType2)[3]), QStringLiteral("CORPORATE_T&E"));
        QCOMPARE(ListEntries(TBoxKind::AmexCardType).size(), size_t(9));
        QCOMPARE(Q(ListEntries(TBoxKind::AmexCardType).back()), QStringLiteral("AMEX_SMALL_CORPORATE_CARD"));
    }

    // Labels beside their boxes in columns, or above them in one row; as the window widens, the left
    // column's boxes grow and every other box keeps its width and its distance from the right edge, as do
    // Find and Filter, which stand right of every box.
    void panelLayoutFollowsTheWindowWidth() {
        for (int table = 1; table <= kTableCount; ++table) {
            const TTableEntry& entry = TableSpec(table);
            if (!entry.HasSearchPanel()) continue;
            QWidget host;
            // With zero margins the panel fills the host, so widths measured against the host's
            // 900 and 1200 px apply directly to the panel.
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            TSearchPanel sp = BuildSearchPanel(entry, &host);
            layout->addWidget(sp.Panel);
            host.resize(900, 200);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            auto geometryOf = [&](QWidget* w) { return QRect(w->mapTo(&host, QPoint(0, 0)), w->size()); };
            // A snapshot holds every box in criterion order, followed by Find and then Filter as
            // the last two rectangles.
            auto snapshot = [&] {
                std::vector<QRect> out;
                for (QWidget* box : sp.Boxes)
                    out.push_back(geometryOf(box));
                out.push_back(geometryOf(sp.FindButton));
                out.push_back(geometryOf(sp.FilterButton));
                return out;
            };
            const std::vector<QRect> narrow = snapshot();
            host.resize(1200, 200);
            // Waits until the host has really reached 1200 px before the widened geometry is read.
            QTRY_COMPARE(host.width(), 1200);
            QCoreApplication::processEvents();
            const std::vector<QRect> wide = snapshot();

            const bool row = entry.Layout == TPanelLayout::Row;
            for (size_t i = 0; i < entry.Criteria.size(); ++i) {
                const QString what = QStringLiteral("table %1 box %2").arg(table).arg(i);
                QLabel* label = nullptr;
                for (QLabel* l : sp.Panel->findChildren<QLabel*>())
                    if (l->buddy() == sp.Boxes[i]) label = l;
                QVERIFY2(label, qPrintable(what));
                const QRect l = geometryOf(label), b = wide[i];
                // In a row layout the label sits above its box with the same left edge. In columns
                // it sits to the left, with vertical centres no more than 2 px apart.
                if (row)
                    QVERIFY2(l.bottom() < b.top() && l.left() == b.left(), qPrintable(what));
                else
                    QVERIFY2(l.right() < b.left() && qAbs(l.center().y() - b.center().y()) <= 2,
                             qPrintable(what));
                // Only the first box counts as the left column in a row layout; in columns it is
                // the first RowsPerColumn boxes.
                const bool leftColumn = row ? i == 0 : static_cast<int>(i) < entry.RowsPerColumn;
                if (leftColumn) {
                    // A left-column box must take more than 200 of the 300 px added.
                    QVERIFY2(wide[i].width() > narrow[i].width() + 200, qPrintable(what));
                } else {
                    QVERIFY2(wide[i].width() == narrow[i].width(), qPrintable(what));
                    // The gap to the right edge stays the same, so a box ending at 850 in the
                    // narrow panel ends at 1150 in the wide one.
                    QVERIFY2(1200 - wide[i].right() == 900 - narrow[i].right(), qPrintable(what));
                }
                // Rectangles after the boxes are Find and Filter, and both must start to the right
                // of every box.
                for (size_t k = entry.Criteria.size(); k < wide.size(); ++k)
                    QVERIFY2(wide[k].left() > wide[i].right(), qPrintable(what));
            }
            for (size_t k = entry.Criteria.size(); k < wide.size(); ++k)
                QCOMPARE(1200 - wide[k].right(), 900 - narrow[k].right());
            // end()[-1] and end()[-2] are Filter and Find; whichever reaches further right must
            // end within 20 px of the host's edge.
            QVERIFY(1200 - std::max(wide.end()[-1].right(), wide.end()[-2].right()) < 20);
        }
    }

    void panelRollsUp() {
        QWidget host;
        TSearchPanel sp = BuildSearchPanel(TableSpec(1), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy spy(sp.Panel, &TRollUpPanel::RolledUpChanged);
        QVERIFY(sp.Panel->Content()->isVisible());
        // Clicking the roll button rolls the panel up and hides its content. Unrolling through
        // SetRolledUp shows it again, and the spy sees one signal per change, two in all.
        QTest::mouseClick(sp.Panel->RollButton(), Qt::LeftButton);
        QVERIFY(sp.Panel->RolledUp());
        QVERIFY(!sp.Panel->Content()->isVisible());
        sp.Panel->SetRolledUp(false);
        QVERIFY(sp.Panel->Content()->isVisible());
        QCOMPARE(spy.size(), 2);
    }

    void statusPanelsDesign() {
        QStatusBar bar;
        TStatusPanels panels(&bar);
        const QStringList texts = {"RecNo", "RecsFound", "TotalRecs", ""};
        const int widths[] = {125, 125, 125, 300}; // designed; scaled to the font's character width
        for (int i = 0; i < TStatusPanels::kCount; ++i) {
            QCOMPARE(panels.Text(i), texts[i]);
            // Each panel's width is its designed width scaled by ScaledWidth for the panel's own
            // font, not the raw number.
            QCOMPARE(panels.Panel(i)->width(), ScaledWidth(widths[i], panels.Panel(i)->font()));
            // The fourth panel is left-aligned and the first three are centred.
            QCOMPARE(panels.Panel(i)->alignment() & Qt::AlignHorizontal_Mask,
                     i == 3 ? Qt::AlignLeft : Qt::AlignHCenter);
        }
        // ShowRecord fills the first two panels and ShowTotal fills the third.
        panels.ShowRecord(12, 1000000);
        panels.ShowTotal(42745);
        QCOMPARE(panels.Text(0), QStringLiteral("Record Number: 12"));
        QCOMPARE(panels.Text(1), QStringLiteral("Records Found: 1000000"));
        QCOMPARE(panels.Text(2), QStringLiteral("Total Records: 42745"));
    }

    // In a bar too narrow for the designed widths the message shows what can be seen of it, ending in
    // an ellipsis, and the whole of it in the tooltip; given room again, it shows whole.
    void statusMessageCoveredByTheEdgeIsShortened() {
        // Inside a window, as in the program, so the bar may be narrower than its panels.
        QWidget window;
        // The bar is a child of the window but not in a layout, so it can be sized narrower than
        // its panels.
        auto* bar = new QStatusBar(&window);
        TStatusPanels panels(bar);
        const QString text = QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser");
        QLabel* message = panels.Panel(TStatusPanels::kMessage);
        window.resize(2000, 30);
        bar->setGeometry(0, 0, 2000, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(message->x() > 0);
        // The bar is shrunk until only about a third of the message panel lies inside it.
        bar->resize(message->x() + message->width() / 3, bar->height());
        QTRY_VERIFY(message->x() + message->width() > bar->width());
        // This is the width of the message panel that is still inside the bar.
        const int seen = bar->width() - message->x();
        panels.SetText(TStatusPanels::kMessage, text);
        // Text() still returns the whole message, while the label shows a shortened form ending in
        // U+2026, the ellipsis.
        QCOMPARE(panels.Text(TStatusPanels::kMessage), text);
        QVERIFY(message->text().endsWith(QChar(0x2026)));
        QVERIFY(message->fontMetrics().horizontalAdvance(message->text()) <= seen);
        QCOMPARE(message->toolTip(), text);
        bar->resize(2000, bar->height());
        // Once the bar is wide again the label shows the whole text and the tooltip is cleared.
        QTRY_COMPARE(message->text(), text);
        QCOMPARE(message->toolTip(), QString());
    }
};

// Creates the application object and runs the PagesTest slots.
QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
