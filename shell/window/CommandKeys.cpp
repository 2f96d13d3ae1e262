// The main window's command keys and the toolbar's keyboard access.
#include "shell/window/CommandKeys.h"

#include "browser/TablePage.h"
#include "browser/TitleSort.h"
#include "shell/window/DirectoryImport.h"
#include "shell/window/ExportView.h"
#include "shell/window/MainForm.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace tellary {
namespace {

// The hint names the key, as the Exit button's "Exit (Ctrl+Q)" does.
void SetKey(QAction* a, const QKeySequence& keys, Qt::ShortcutContext context = Qt::WindowShortcut) {
    a->setShortcut(keys);
    a->setShortcutContext(context);
    QString hint = a->toolTip();
    const qsizetype open = hint.lastIndexOf(QStringLiteral(" ("));
    if (open > 0 && hint.endsWith(QLatin1Char(')'))) hint.truncate(open);
    a->setToolTip(hint + QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText)));
}

// Escape on a toolbar button goes back to the page in view.
class TBackToPage : public QObject {
  public:
    TBackToPage(TMainForm& form) : QObject(&form), form_(form) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (QWidget* page = form_.PageControl()->currentWidget()) page->setFocus(Qt::ShortcutFocusReason);
        return true;
    }

  private:
    TMainForm& form_;
};

} // namespace

void GiveCommandsKeys(TMainForm& form) {
    const std::pair<TToolButton, QKeySequence> kKeys[] = {
        {TToolButton::First, QKeySequence(Qt::ALT | Qt::Key_Home)},
        {TToolButton::Prior, QKeySequence(Qt::ALT | Qt::Key_PageUp)},
        {TToolButton::Next, QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {TToolButton::Last, QKeySequence(Qt::ALT | Qt::Key_End)},
        {TToolButton::Options, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {TToolButton::About, QKeySequence(Qt::Key_F1)},
    };
    for (const auto& [button, keys] : kKeys)
        SetKey(form.ToolAction(button), keys);

    // The copy commands: Ctrl+C in a grid copies as "Copy selected" does (in a box or the notes, the
    // box's or the editor's own Ctrl+C goes first); the whole record has a key of its own.
    SetKey(form.CopySelectedItem(), QKeySequence(QKeySequence::Copy), Qt::WidgetShortcut);
    SetKey(form.CopyWholeRecordItem(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), Qt::WindowShortcut);
    form.addAction(form.CopyWholeRecordItem());
    for (TToolButton b : {TToolButton::CopySelected, TToolButton::CopyRecord}) {
        QAction* item = b == TToolButton::CopySelected ? form.CopySelectedItem() : form.CopyWholeRecordItem();
        QAction* tool = form.ToolAction(b);
        tool->setToolTip(tool->toolTip() +
                         QStringLiteral(" (%1)").arg(item->shortcut().toString(QKeySequence::NativeText)));
    }
    SetKey(form.ExportView().Item(), QKeySequence(Qt::CTRL | Qt::Key_E));
    for (int tag = 0; tag < kPageCount; ++tag) {
        // The import is on the grids of the pages it builds, each with the same key.
        if (QAction* item = form.DirectoryImport().Item(tag))
            SetKey(item, QKeySequence(Qt::CTRL | Qt::Key_I), Qt::WidgetShortcut);
        if (TTablePage* page = form.PageOfTag(tag)) AttachKeyboardSort(*page);
    }

    // The toolbar's buttons take the focus by Tab, in the order they stand, and F10 goes to the first.
    QToolBar* bar = form.MainToolBar();
    auto* back = new TBackToPage(form);
    QWidget* previous = nullptr;
    for (QAction* a : bar->actions()) {
        QWidget* w = bar->widgetForAction(a);
        if (!w || a->isSeparator()) continue;
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            button->setFocusPolicy(Qt::TabFocus);
            button->installEventFilter(back);
        }
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    auto* toToolBar = new QShortcut(QKeySequence(Qt::Key_F10), &form);
    GuardedConnect(toToolBar, &QShortcut::activated, &form, [bar] {
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (w && a->isEnabled() && !a->isSeparator() && w->focusPolicy() != Qt::NoFocus) {
                w->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    });
}

} // namespace tellary
