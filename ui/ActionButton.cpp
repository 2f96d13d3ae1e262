// The keyboard's and the screen reader's way into tool buttons, link labels and toolbars' overflow
// buttons.
#include "ui/ActionButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolBar>

namespace tellary {
namespace {

// Runs a link label's target; the label's child, so it goes with the label.
class TLinkOpener : public QObject {
  public:
    TLinkOpener(QLabel* label, std::function<void()> open) : QObject(label), open_(std::move(open)) {
        setObjectName(QStringLiteral("LinkOpener"));
        label->installEventFilter(this);
    }
    void Open() const {
        if (open_) open_();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = static_cast<QLabel*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            // A label whose links take the keyboard themselves opens them itself.
            if (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) break;
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                Open();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Focused, the link looks as it does under the mouse (a label's own links show their focus).
            if (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) break;
            QFont f = label->font();
            f.setUnderline(event->type() == QEvent::FocusIn);
            label->setFont(f);
            break;
        }
        default:
            break;
        }
        return false;
    }

  private:
    std::function<void()> open_;
};

// The label's opener, when the label was made a link.
QObject* OpenerOf(QObject* label) {
    return label->findChild<QObject*>(QStringLiteral("LinkOpener"), Qt::FindDirectChildrenOnly);
}

class TButtonAccessible : public QAccessibleWidget {
  public:
    explicit TButtonAccessible(QToolButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
    // A checkable button with a menu (Find, Filter) is a command that shows a mode pressed: a button
    // whose click runs the command. Without a menu it is a switch (Bold).
    bool Switch() const { return Button()->isCheckable() && !Button()->menu(); }

    QAccessible::Role role() const override { return Switch() ? QAccessible::CheckBox : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Button()->isCheckable()) {
            s.checkable = true;
            s.checked = Button()->isChecked();
        }
        s.pressed = Button()->isDown();
        s.hasPopup = Button()->menu() != nullptr;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (!s.isEmpty()) return s;
        if (t == QAccessible::Name) {
            s = Button()->text();
            s.remove(QLatin1Char('&'));
            if (s.isEmpty()) s = Button()->toolTip();
        } else if (t == QAccessible::Description) {
            s = Button()->toolTip();
        }
        return s;
    }
    // The first action is what a click does; the menu comes second.
    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return {};
        QStringList names{Switch() ? toggleAction() : pressAction()};
        if (Button()->menu()) names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        // Later, from the event loop: a click may open a window, and the caller must not wait on it.
        QPointer<QToolButton> b = Button();
        if (name == pressAction() || name == toggleAction())
            QMetaObject::invokeMethod(
                b, [b] { b->click(); }, Qt::QueuedConnection);
        else if (name == showMenuAction() && b->menu())
            QMetaObject::invokeMethod(b, &QToolButton::showMenu, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == showMenuAction()) return {QStringLiteral("Alt+Down"), QStringLiteral("F4")};
        return {};
    }
};

class TLinkAccessible : public QAccessibleWidget {
  public:
    explicit TLinkAccessible(QLabel* l) : QAccessibleWidget(l, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (s.isEmpty() && t == QAccessible::Name) {
            const auto* label = static_cast<const QLabel*>(widget());
            s = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        }
        return s;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        QObject* opener = OpenerOf(widget());
        if (!opener) return;
        // Later, from the event loop, as a button's press is.
        QPointer<QObject> guard = opener;
        QMetaObject::invokeMethod(
            opener,
            [guard] {
                if (guard) static_cast<TLinkOpener*>(guard.data())->Open();
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Return")}; }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("tellary::TActionButton"))
        return new TButtonAccessible(static_cast<QToolButton*>(object));
    // By class, not by the opener: the interface may be asked for (and kept) before the opener exists.
    if (className == QLatin1String("tellary::TLinkText"))
        return new TLinkAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

void InstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

} // namespace

TActionButton::TActionButton(QWidget* parent) : QToolButton(parent) {
    InstallFactory();
    setFocusPolicy(Qt::TabFocus);
}

void TActionButton::keyPressEvent(QKeyEvent* event) {
    // As for any button with a menu: Alt+Down or F4 opens it.
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    const bool f4 = event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier;
    if (menu() && (altDown || f4)) {
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ExposeAsLink(TLinkText* label, std::function<void()> open) {
    InstallFactory();
    new TLinkOpener(label, std::move(open));
    label->setFocusPolicy(Qt::TabFocus);
}

void NameOverflowButton(QToolBar& bar) {
    // The overflow button is the bar's own child of Qt's private extension class.
    for (QToolButton* b : bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (!b->inherits("QToolBarExtension")) continue;
        b->setAccessibleName(QStringLiteral("More commands"));
        b->setToolTip(b->accessibleName());
    }
}

} // namespace tellary
