/*
 * Registers a factory that gives Qt accessibility an interface for a WrappingMenuBar and, for each
 * QAction attached to such a bar, an item interface. The bar interface takes its children, hit
 * testing and focus from the bar's items(), actionAt() and activeAction(). Each item interface
 * reports caption, tool tip, screen rectangle and state, and runs its one action through the bar's
 * showMenuOf or runItem. Items keep QPointers to bar and action, so once either is deleted isValid
 * is false and most queries give empty answers.
 */
#include "capture/MenuBarAccessible.h"

#include "capture/WrappingMenuBar.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace {

// A caption as read aloud: "&&" is an ampersand, a single "&" only marks an accelerator.
QString spoken(QString text)
{
    // Each "&" is dropped, and the loop then steps past the character that slid into its place:
    // "Co&&py &File" loses the first ampersand of the pair and the one before F, giving "Co&py
    // File".
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'&')
            text.remove(i, 1); // the next character, "&" or not, stays
    return text;
}

class MenuBarItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuBarItemAccessible(WrappingMenuBar* bar, QAction* action) : bar_(bar), action_(action) {}

    bool isValid() const override { return bar_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(bar_);
    }
    // The submenu, when there is one, is the item's only child.
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        // Index 0 is the only valid one, and only while the action has a menu; any other index
        // gives null.
        return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(action_->menu())
                                          : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return childCount() && child && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!action_)
            return {};
        switch (t) {
        case QAccessible::Name:
            return spoken(action_->text());
        case QAccessible::Description:
            // A tool tip that merely repeats the caption is reported as empty rather than read
            // twice.
            return action_->toolTip() != action_->text() ? action_->toolTip() : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = bar_->actionGeometry(action_);
        // actionGeometry is in bar coordinates and accessibility wants the screen, so the top-left
        // is mapped to global; an empty geometry stays an empty rectangle rather than a zero-sized
        // one at a mapped point.
        return r.isEmpty() ? QRect() : QRect(bar_->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        if (!bar_->isVisible() || !action_->isVisible())
            s.invisible = true;
        if (!action_->isEnabled() || !bar_->isEnabled())
            s.disabled = true;
        s.focusable = true;
        s.selectable = true;
        if (bar_->activeAction() == action_) {
            // Keyboard mode or an open submenu makes the highlighted item focused; a highlight
            // from the pointer alone only hot-tracks, so hovering with no menu open gives
            // hotTracked true and focused false.
            s.focused = bar_->keyboardMode() || (action_->menu() && action_->menu()->isVisible());
            s.selected = true;
            s.hotTracked = !s.focused;
        }
        // As menu bars elsewhere: a submenu is announced as one, not as a collapsed branch.
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }

    // An item with a submenu shows it; a command runs.
    QStringList actionNames() const override
    {
        if (!action_)
            return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !action_->isEnabled())
            return;
        // A name that does not fit the item, such as press on an item with a submenu, is ignored;
        // show-menu toggles, hiding a submenu that is already open.
        if (name == showMenuAction() && action_->menu()) {
            if (action_->menu()->isVisible())
                action_->menu()->hide();
            else
                bar_->showMenuOf(action_);
        } else if (name == pressAction() && !action_->menu()) {
            bar_->runItem(action_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<WrappingMenuBar> bar_;
    QPointer<QAction> action_;
};

class WrappingMenuBarAccessible : public QAccessibleWidget {
public:
    explicit WrappingMenuBarAccessible(WrappingMenuBar* bar)
        : QAccessibleWidget(bar, QAccessible::MenuBar)
    {
    }

    WrappingMenuBar* bar() const { return static_cast<WrappingMenuBar*>(widget()); }

    int childCount() const override { return int(bar()->items().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> list = bar()->items();
        // Out-of-range indices, negative ones included, give null.
        return index >= 0 && index < list.size()
            ? QAccessible::queryAccessibleInterface(list.at(index))
            : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An object that is no QAction, or an action not among the bar's items, gives -1.
        return child ? int(bar()->items().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates, and actionAt expects the bar's own.
        QAction* a = bar()->actionAt(bar()->mapFromGlobal(QPoint(x, y)));
        return a ? QAccessible::queryAccessibleInterface(a) : nullptr;
    }
    // The highlighted item holds the keyboard while the bar has it.
    QAccessibleInterface* focusChild() const override
    {
        QAction* a = bar()->activeAction();
        return a && bar()->keyboardMode() ? QAccessible::queryAccessibleInterface(a) : nullptr;
    }
};

WrappingMenuBar* barOf(QAction* action)
{
    // The first WrappingMenuBar among the widgets the action was added to; an action only in
    // ordinary menus gives null, so the factory declines it.
    for (QObject* o : action->associatedObjects())
        if (auto* bar = qobject_cast<WrappingMenuBar*>(o))
            return bar;
    return nullptr;
}

QAccessibleInterface* menuBarFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("WrappingMenuBar"))
        return new WrappingMenuBarAccessible(static_cast<WrappingMenuBar*>(object));
    // The items are asked for by the bar, and by a submenu looking for its parent.
    if (className == QLatin1String("QAction"))
        if (WrappingMenuBar* bar = barOf(static_cast<QAction*>(object)))
            return new MenuBarItemAccessible(bar, static_cast<QAction*>(object));
    return nullptr;
}

} // namespace

void installMenuBarAccessibility()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(menuBarFactory);
    installed = true;
}
