// The program by the keyboard alone and through its accessibility interface (what a screen reader sees
// over the desktop's accessibility bus): Tab walks every page's controls and leaves the grids, every
// stop is a named, visible control, every toolbar command has a key, menus open from the keyboard, and
// the accessible actions do what a click does; every button is named, the toolbar's overflow one too.
#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "browser/RollUpPanel.h"
#include "browser/TablePage.h"
#include "notes/NotesEditor.h"
#include "shell/app/Tellary.h"
#include "shell/dialogs/Info.h"
#include "shell/window/Conf.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#include <set>

using namespace tellary;
using namespace tellary::test;

namespace {

QWidget* Focus() {
    return QApplication::focusWidget();
}

void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = Focus();
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

QString Describe(QWidget* w) {
    return w ? QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()),
                                             w->objectName())
             : QStringLiteral("nothing");
}

// The name a screen reader reads for `w`.
QString AccessibleName(QWidget* w) {
    QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(w);
    return ai ? ai->text(QAccessible::Name).trimmed() : QString();
}

// The first action a screen reader offers (its default one), run as the bridge runs it.
void DoDefaultAction(QWidget* w) {
    QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(w);
    QVERIFY(ai && ai->actionInterface());
    const QStringList names = ai->actionInterface()->actionNames();
    QVERIFY2(!names.isEmpty(), qPrintable(Describe(w)));
    ai->actionInterface()->doAction(names.first());
}

// The popup menu that `open` brings up: its item texts read into `items`, and the menu closed.
void MenuOpenedBy(const std::function<void()>& open, QStringList& items) {
    items.clear();
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        seen = true;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items << a->text();
        menu->close();
    });
    open();
    QTRY_VERIFY(seen);
}

// The toolbar's overflow button: the one button of the bar that stands for no command of its own,
// shown while the window is too narrow for every command.
QToolButton* OverflowButton(const QToolBar& bar) {
    for (QToolButton* b : bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!b->defaultAction()) return b;
    return nullptr;
}

// The buttons of every kind below `ai` in the accessibility tree (counted in `buttons`), the unnamed
// ones described in `unnamed`. Grids and documents are not entered: their cells and lines are no
// buttons, and there are many.
void UnnamedButtons(QAccessibleInterface* ai, QStringList& unnamed, int& buttons) {
    if (!ai) return;
    static const std::set<QAccessible::Role> kButtons = {
        QAccessible::PushButton,     QAccessible::CheckBox,   QAccessible::RadioButton,
        QAccessible::ButtonDropDown, QAccessible::ButtonMenu, QAccessible::ButtonDropGrid};
    static const std::set<QAccessible::Role> kNotEntered = {QAccessible::Table, QAccessible::Tree,
                                                            QAccessible::List, QAccessible::EditableText};
    if (kButtons.count(ai->role())) {
        ++buttons;
        if (ai->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (ai->object() ? QString::fromLatin1(ai->object()->metaObject()->className()) +
                                           QLatin1Char(' ') + ai->object()->objectName()
                                     : QStringLiteral("?"));
    }
    if (kNotEntered.count(ai->role())) return;
    for (int i = 0; i < ai->childCount(); ++i)
        UnnamedButtons(ai->child(i), unnamed, buttons);
}

struct TWindow {
    TTempCurrentDir cwd;
    std::unique_ptr<TMainForm> form;
    bool Start() {
        if (!WriteAllTables(cwd.Dir())) return false;
        form = std::make_unique<TMainForm>(
            TMainForm::TOptions{.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}});
        form->resize(1100, 700);
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }
};

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { UseCompactFont(); }

    // From the start, by keys only: every page is reached; on each, Tab goes from the grid round all the
    // page's controls and the toolbar and back to the grid, and Shift+Tab goes the other way out.
    void tabWalksEveryPage() {
        TWindow w;
        QVERIFY(w.Start());
        TMainForm& form = *w.form;
        QTRY_VERIFY(Focus());
        std::set<int> pagesSeen;
        for (int step = 0; step < form.PageControl()->count(); ++step) {
            const int tag = form.ActiveTag();
            pagesSeen.insert(tag);
            TTablePage* page = form.PageOfTag(tag);
            QWidget* start = page ? static_cast<QWidget*>(page->Grid()) : form.NotesEditor()->Editor();
            start->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(Focus(), start);

            std::set<QWidget*> stops;
            for (int i = 0; i < 80; ++i) {
                Press(Qt::Key_Tab);
                QWidget* f = Focus();
                QVERIFY2(
                    f && f->isVisible() && f->width() > 0 && f->height() > 0,
                    qPrintable(QStringLiteral("stop %1 after %2 is not visible").arg(i).arg(Describe(f))));
                QVERIFY2(!AccessibleName(f).isEmpty(),
                         qPrintable(Describe(f) + QStringLiteral(" has no name")));
                if (f == start) break;
                stops.insert(f);
            }
            if (page) {
                QVERIFY2(Focus() == start,
                         qPrintable(QStringLiteral("Tab did not come back to the grid of ") +
                                    form.PageControl()->tabText(step)));
                QVERIFY(stops.size() > 1); // the grid was left
                if (TSearchPanel* panel = page->SearchPanel()) {
                    for (QWidget* box : panel->Boxes)
                        QVERIFY2(stops.count(box),
                                 qPrintable(QStringLiteral("a box of ") + page->Grid()->accessibleName()));
                    QVERIFY(stops.count(panel->FindButton) && stops.count(panel->FilterButton));
                    QVERIFY(stops.count(panel->Panel->RollButton()));
                }
                for (TToolButton b : {TToolButton::CopySelected, TToolButton::Options, TToolButton::Exit}) {
                    QWidget* button = form.MainToolBar()->widgetForAction(form.ToolAction(b));
                    QVERIFY2(!form.ToolAction(b)->isEnabled() || stops.count(button),
                             qPrintable(form.ToolAction(b)->text()));
                }
                // Backwards out of the grid as well.
                Press(Qt::Key_Backtab);
                QVERIFY(Focus() != start);
            }
            Press(Qt::Key_PageDown, Qt::ControlModifier);
        }
        QCOMPARE(static_cast<int>(pagesSeen.size()), kPageCount);
    }

    // Every button of the window's accessibility tree has a name, shown now or not (a screen reader
    // lists both): the toolbar's overflow button, which shows while the window is too narrow for every
    // command, too.
    void everyButtonIsNamed() {
        TWindow w;
        QVERIFY(w.Start());
        TMainForm& form = *w.form;
        QStringList unnamed;
        int buttons = 0;
        UnnamedButtons(QAccessible::queryAccessibleInterface(&form), unnamed, buttons);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY(buttons > 20); // the walk went through the toolbar, the panels and the notes
        QToolButton* more = OverflowButton(*form.MainToolBar());
        QVERIFY(more);
        QVERIFY(!AccessibleName(more).isEmpty());
        QVERIFY(!more->toolTip().isEmpty());
    }

    // Every toolbar command names a key in its hint; F10 reaches the toolbar, Escape goes back; the
    // options, the about box and the record moves run from their keys; Return leaves the about box with
    // the clipboard as it was; Ctrl+Q ends.
    void everyCommandHasAKey() {
        TWindow w;
        QVERIFY(w.Start());
        TMainForm& form = *w.form;
        TAbout about(form.RecordTotals(), {.MainWindow = &form});
        OpenAboutFrom(form, about);
        static const QRegularExpression named(QStringLiteral("\\(.+\\)$"));
        for (QAction* a : form.MainToolBar()->actions()) {
            if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
            QVERIFY2(named.match(a->toolTip()).hasMatch(), qPrintable(a->toolTip()));
        }
        QTableView* grid = form.PageOfTag(0)->Grid();
        grid->setFocus();
        QTRY_COMPARE(Focus(), grid);

        Press(Qt::Key_F10);
        QCOMPARE(Focus(), form.MainToolBar()->widgetForAction(form.ToolAction(TToolButton::First)));
        Press(Qt::Key_Escape);
        QCOMPARE(Focus(), grid);

        Press(Qt::Key_End, Qt::AltModifier);
        QCOMPARE(form.TableOfTag(0)->RecNo(), form.TableOfTag(0)->RecordCount());
        Press(Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(form.TableOfTag(0)->RecNo(), 1);

        Press(Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(form.OptionsDialog()->isVisible());
        QTest::keyClick(form.OptionsDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!form.OptionsDialog()->isVisible());

        QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
        QTRY_VERIFY(form.isEnabled());
        grid->activateWindow();
        grid->setFocus();
        QTRY_COMPARE(Focus(), grid);
        Press(Qt::Key_F1);
        QTRY_VERIFY(about.isVisible());
        QTRY_VERIFY(about.CloseButton()->hasFocus());
        QVERIFY(about.CloseButton()->isDefault());
        QVERIFY(!about.CopyAccountButton()->autoDefault());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!about.isVisible());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
        // The box's links take the focus and have an action.
        for (QLabel* link : {about.NoticeLabel(), static_cast<QLabel*>(about.LinkLabel())}) {
            QVERIFY(link->focusPolicy() & Qt::TabFocus);
            QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(link);
            QVERIFY(ai && ai->actionInterface());
            QCOMPARE(ai->role(), QAccessible::Link);
            QVERIFY(!ai->actionInterface()->actionNames().isEmpty());
        }

        QTRY_VERIFY(form.isEnabled());
        form.activateWindow();
        grid->setFocus();
        QTRY_COMPARE(Focus(), grid);
        Press(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(form.CloseDone());
    }

    // The Menu key and Shift+F10 open the grid's menu; Alt+Down and F4 open a Find or Filter button's
    // menu, and Ctrl+Shift+S sorts by the current column as a title click does.
    void menusOpenFromTheKeyboard() {
        TWindow w;
        QVERIFY(w.Start());
        TMainForm& form = *w.form;
        TTablePage* page = form.PageOfTag(0);
        QTableView* grid = page->Grid();
        grid->setFocus();
        QTRY_COMPARE(Focus(), grid);
        QStringList items;
        for (const auto& keys : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
                                 std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            MenuOpenedBy([&] { QTest::keyClick(grid, keys.first, keys.second); }, items);
            QVERIFY2(items.contains(QStringLiteral("Copy selected")), qPrintable(items.join(u',')));
        }
        TSearchPanel* panel = page->SearchPanel();
        panel->FindButton->setFocus();
        MenuOpenedBy([&] { QTest::keyClick(panel->FindButton, Qt::Key_Down, Qt::AltModifier); }, items);
        QCOMPARE(items, (QStringList{"Auto Search", "Manual Search"}));
        panel->FilterButton->setFocus();
        MenuOpenedBy([&] { QTest::keyClick(panel->FilterButton, Qt::Key_F4); }, items);
        QVERIFY(items.contains(QStringLiteral("Clear Filters")));

        // The key works where the focus is, once the closed menus have given it back.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        form.activateWindow();
        grid->setFocus();
        QTRY_COMPARE(Focus(), grid);
        grid->setCurrentIndex(page->Model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QString::fromStdString(form.TableOfTag(0)->IndexFieldNames()), QStringLiteral("BankName"));
    }

    // Through the accessibility interface: Find's default action finds (the menu is the second action),
    // the roll-up button rolls, and Bold toggled makes the selected text bold.
    void accessibleActionsDoWhatAClickDoes() {
        TWindow w;
        QVERIFY(w.Start());
        TMainForm& form = *w.form;
        const int zipTag = 1; // its City box keeps the case as typed
        TSearchPanel* panel = form.PageOfTag(zipTag)->SearchPanel();
        form.ShowPageOfTag(zipTag);
        form.TableOfTag(zipTag)->Last();
        panel->Edit(0)->setText(QString::fromStdString(FixtureValue("City", 1)));
        QAccessibleInterface* find = QAccessible::queryAccessibleInterface(panel->FindButton);
        QCOMPARE(find->text(QAccessible::Name), QStringLiteral("Find"));
        // A command that shows its mode pressed, not a switch: its first action runs it.
        QCOMPARE(find->role(), QAccessible::Button);
        QCOMPARE(find->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QCOMPARE(find->actionInterface()->actionNames().value(1),
                 QAccessibleActionInterface::showMenuAction());
        DoDefaultAction(panel->FindButton);
        QTRY_COMPARE(form.TableOfTag(zipTag)->RecNo(), 2);

        DoDefaultAction(panel->Panel->RollButton());
        QTRY_VERIFY(panel->Panel->RolledUp());

        form.ShowPageOfTag(kNotesTag);
        QTextEdit* edit = form.NotesEditor()->Editor();
        edit->setPlainText(QStringLiteral("plain words"));
        QTextCursor c(edit->document());
        c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        QWidget* bold = form.NotesEditor()->Button(notes::TNotesButton::Bold);
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(bold);
        QCOMPARE(ai->role(), QAccessible::CheckBox);
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("Bold"));
        DoDefaultAction(bold);
        QTRY_VERIFY(ai->state().checked);
        QTextCursor first(edit->document());
        first.setPosition(2);
        QCOMPARE(first.charFormat().fontWeight(), QFont::Bold);
        // Ctrl+I by the keyboard does the same for italic.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(first.charFormat().fontItalic());
    }
};

QTEST_MAIN(KeyboardWalkTest)
#include "KeyboardWalkTest.moc"
