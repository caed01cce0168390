#include "capture/WrappingMenuBar.h"

#include "capture/MenuBarAccessible.h"
#include "capture/MenuRows.h"

#include <QAccessible>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>

WrappingMenuBar::WrappingMenuBar(QWidget* parent) : QMenuBar(parent)
{
    installMenuBarAccessibility();
    setNativeMenuBar(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // QMenuBar's own extension button must never appear: nothing here is ever left out.
    for (QToolButton* b : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        b->setMaximumSize(0, 0);
        b->hide();
    }
    if (parent)
        parent->window()->installEventFilter(this);
}

QList<QAction*> WrappingMenuBar::items() const
{
    QList<QAction*> result;
    for (QAction* a : actions())
        if (a->isVisible() && !a->isSeparator())
            result << a;
    return result;
}

QSize WrappingMenuBar::itemSize(QAction* action) const
{
    QStyleOptionMenuItem opt;
    opt.initFrom(this);
    opt.menuItemType = QStyleOptionMenuItem::Normal;
    opt.checkType = QStyleOptionMenuItem::NotCheckable;
    opt.text = action->text();
    const QFontMetrics fm = fontMetrics();
    const QSize text(fm.horizontalAdvance(action->text()), fm.height());
    return style()->sizeFromContents(QStyle::CT_MenuBarItem, &opt, text, this);
}

QList<QRect> WrappingMenuBar::layoutFor(int width, int* height) const
{
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hMargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    const int vMargin = style()->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
    MenuBarMargins margins;
    margins.spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    margins.left = frame + hMargin + margins.spacing;
    margins.right = frame + hMargin;
    margins.top = frame + vMargin;
    margins.bottom = vMargin + frame
        + style()->styleHint(QStyle::SH_MainWindow_SpaceBelowMenuBar, nullptr, this);
    margins.emptyRowHeight = fontMetrics().height();
    QList<QSize> sizes;
    for (QAction* a : items())
        sizes << itemSize(a);
    const MenuRows rows = layOutMenuRows(sizes, width, margins);
    if (height)
        *height = rows.height;
    return rows.items;
}

int WrappingMenuBar::heightForWidth(int width) const
{
    int h = 0;
    layoutFor(width, &h);
    return h;
}

QSize WrappingMenuBar::sizeHint() const
{
    // One row, as wide as all the items.
    const QList<QRect> rects = layoutFor(QWIDGETSIZE_MAX, nullptr);
    int h = 0;
    layoutFor(QWIDGETSIZE_MAX, &h);
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hMargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    return QSize(rects.isEmpty() ? 0 : rects.last().right() + 1 + hMargin + frame, h);
}

QSize WrappingMenuBar::minimumSizeHint() const
{
    // As narrow as one item a row allows; as low as one row. (The layout takes this height as
    // the least it may give, whatever the width: heightForWidth says how many rows it takes.)
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hMargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    int widest = 0;
    for (QAction* a : items())
        widest = std::max(widest, itemSize(a).width());
    return QSize(widest + 2 * (frame + hMargin) + spacing, heightForWidth(QWIDGETSIZE_MAX));
}

QRect WrappingMenuBar::actionGeometry(QAction* action) const
{
    const qsizetype i = items().indexOf(action);
    return i >= 0 && i < rects_.size() ? rects_.at(i) : QRect();
}

QAction* WrappingMenuBar::actionAt(const QPoint& pos) const
{
    const QList<QAction*> list = items();
    for (qsizetype i = 0; i < list.size() && i < rects_.size(); ++i)
        if (rects_.at(i).contains(pos))
            return list.at(i);
    return nullptr;
}

void WrappingMenuBar::relayout()
{
    rects_ = layoutFor(width(), nullptr);
    update();
}

// ---------------------------------------------------------------------------------------------
// QMenuBar's own handling is bypassed throughout: it lays the items out in one row.

bool WrappingMenuBar::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        relayout();
        break;
    case QEvent::ShortcutOverride:
        // While the keyboard is on the bar its keys are ours, not any shortcut's.
        if (keyboard_) {
            e->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void WrappingMenuBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void WrappingMenuBar::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        updateGeometry();
        relayout();
    }
}

void WrappingMenuBar::actionEvent(QActionEvent* e)
{
    if (e->type() == QEvent::ActionRemoved && e->action() == current_) {
        closeMenu();
        current_ = nullptr;
    }
    if (e->type() == QEvent::ActionRemoved && e->action() == pressed_)
        pressed_ = nullptr;
    // A new caption (a language switch) is heard as one.
    const qsizetype index = items().indexOf(e->action());
    if (e->type() == QEvent::ActionChanged && index >= 0 && QAccessible::isActive()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        renamed.setChild(int(index));
        QAccessible::updateAccessibility(&renamed);
    }
    updateGeometry();
    relayout();
    emit itemsChanged();
}

void WrappingMenuBar::timerEvent(QTimerEvent* e) { QWidget::timerEvent(e); }

void WrappingMenuBar::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    QPainterPath emptyArea;
    emptyArea.addRect(rect());
    // How much of an item's bottom is left to the empty area (see below). Scaled, a style's
    // one-pixel line is centred on the item's last row, so half a pixel of it lies above.
    const qreal lastRow = devicePixelRatioF() > 1 ? 1.5 : 1.0;
    const QList<QAction*> list = items();
    for (qsizetype i = 0; i < list.size() && i < rects_.size(); ++i) {
        QAction* a = list.at(i);
        const QRect r = rects_.at(i);
        if (!e->rect().intersects(r))
            continue;
        // Some styles close an item with the bar's bottom line; only the bar's real bottom
        // gets one, from the empty area, or the upper rows would look underlined.
        QPainterPath shown;
        shown.addRect(QRectF(r).adjusted(0, 0, 0, -lastRow));
        emptyArea = emptyArea.subtracted(shown);
        QStyleOptionMenuItem opt;
        opt.initFrom(this);
        opt.state = QStyle::State_None;
        if (isEnabled() && a->isEnabled())
            opt.state |= QStyle::State_Enabled;
        else
            opt.palette.setCurrentColorGroup(QPalette::Disabled);
        if (a == current_) {
            opt.state |= QStyle::State_Selected;
            // Shown pressed while its submenu is open, while the keyboard is on it and while
            // the mouse button is held on it; plain hovering is left to the style.
            if (open_ || keyboard_ || a == pressed_)
                opt.state |= QStyle::State_Sunken;
        }
        if (hasFocus() || current_)
            opt.state |= QStyle::State_HasFocus;
        opt.rect = r;
        opt.menuRect = rect();
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        opt.checkType = QStyleOptionMenuItem::NotCheckable;
        opt.text = a->text();
        opt.icon = a->icon();
        p.setClipPath(shown);
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
    }
    if (const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this)) {
        const QRegion border
            = QRegion(rect()) - QRegion(rect().adjusted(frame, frame, -frame, -frame));
        p.setClipRegion(border);
        QPainterPath borderPath;
        borderPath.addRegion(border);
        emptyArea = emptyArea.subtracted(borderPath);
        QStyleOptionFrame opt;
        opt.rect = rect();
        opt.palette = palette();
        opt.state = QStyle::State_None;
        opt.lineWidth = frame;
        opt.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_PanelMenuBar, &opt, &p, this);
    }
    p.setClipPath(emptyArea);
    QStyleOptionMenuItem opt;
    opt.palette = palette();
    opt.state = QStyle::State_None;
    opt.menuItemType = QStyleOptionMenuItem::EmptyArea;
    opt.checkType = QStyleOptionMenuItem::NotCheckable;
    opt.rect = rect();
    opt.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &opt, &p, this);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void WrappingMenuBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    QAction* a = actionAt(e->position().toPoint());
    leaveKeyboardMode();
    if (!a) {
        dragArmed_ = true;
        dragStart_ = e->globalPosition().toPoint();
        windowAtStart_ = window()->pos();
    }
    if (!a || !a->isEnabled()) {
        current_ = nullptr;
        update();
        return;
    }
    if (a->menu()) {
        openMenu(a, false);
    } else {
        pressed_ = a;
        setCurrent(a);
        update();
    }
}

void WrappingMenuBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    dragArmed_ = movingByHand_ = false;
    QAction* a = pressed_;
    pressed_ = nullptr;
    if (a && actionAt(e->position().toPoint()) == a)
        runCommand(a);
    else
        update();
}

void WrappingMenuBar::mouseMoveEvent(QMouseEvent* e)
{
    if (movingByHand_) {
        window()->move(windowAtStart_ + e->globalPosition().toPoint() - dragStart_);
        return;
    }
    // A tap starts nothing: the move begins once the pointer travels with the button held.
    if (dragArmed_ && (e->buttons() & Qt::LeftButton)
        && (e->globalPosition().toPoint() - dragStart_).manhattanLength()
            >= QApplication::startDragDistance()) {
        dragArmed_ = false;
        movingByHand_ = true;
        window()->move(windowAtStart_ + e->globalPosition().toPoint() - dragStart_);
        return;
    }
    if (keyboard_ || open_)
        return;
    QAction* a = actionAt(e->position().toPoint());
    if (pressed_)
        a = a == pressed_ ? a : nullptr; // shown pressed only while over it
    if (a != current_) {
        setCurrent(pressed_ && !a ? nullptr : a);
        update();
    }
}

void WrappingMenuBar::leaveEvent(QEvent*)
{
    if (!keyboard_ && !open_ && current_) {
        current_ = nullptr;
        update();
    }
}

void WrappingMenuBar::runCommand(QAction* action)
{
    leaveKeyboardMode();
    current_ = nullptr;
    pressed_ = nullptr;
    update();
    if (action->isEnabled())
        action->trigger();
}

void WrappingMenuBar::runItem(QAction* action)
{
    if (items().contains(action) && !action->menu())
        runCommand(action);
}

void WrappingMenuBar::showMenuOf(QAction* action)
{
    if (!items().contains(action) || !action->menu() || !action->isEnabled())
        return;
    if (!keyboard_)
        focusBefore_ = focusInWindow();
    keyboard_ = true;
    openMenu(action, false);
}

void WrappingMenuBar::setCurrent(QAction* action)
{
    if (action == current_)
        return;
    current_ = action;
    announceCurrent();
}

void WrappingMenuBar::announceCurrent()
{
    const qsizetype i = items().indexOf(current_);
    if (i < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(int(i));
    QAccessible::updateAccessibility(&focus);
}

// ---------------------------------------------------------------------------------------------
// Submenus

void WrappingMenuBar::openMenu(QAction* action, bool selectFirst)
{
    QMenu* menu = action->menu();
    if (!menu)
        return;
    closeMenu();
    setCurrent(action);
    open_ = menu;
    escaped_ = false;
    // A click on the bar closes the submenu without reaching the bar a second time.
    menu->setNoReplayFor(this);
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToHide, this, &WrappingMenuBar::menuClosed, Qt::UniqueConnection);
    const QRect r = actionGeometry(action);
    menu->popup(mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
    if (selectFirst) {
        // As a Down key does: setActiveAction would also open the first item's own submenu.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
    }
    update();
}

void WrappingMenuBar::closeMenu()
{
    if (!open_)
        return;
    switching_ = true;
    open_->hide();
    switching_ = false;
}

void WrappingMenuBar::menuClosed()
{
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu || menu != open_)
        return;
    menu->removeEventFilter(this);
    open_ = nullptr;
    if (switching_) {
        // The caller opens the next one or highlights the next item.
    } else if (keyboard_ && escaped_) {
        // Escape goes back one step: the item stays highlighted, the keyboard on the bar.
        setFocus(Qt::MenuBarFocusReason);
        announceCurrent();
    } else {
        leaveKeyboardMode();
        setCurrent(pressed_); // a press on another command item closed it
    }
    escaped_ = false;
    update();
}

bool WrappingMenuBar::filterMenuEvent(QMenu* menu, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            escaped_ = true;
            keyboard_ = true; // the bar keeps the keyboard once the submenu is gone
            if (!focusBefore_)
                focusBefore_ = focusInWindow();
            return false;
        }
        // The submenu is closed after its key event, not inside it: a popup closed from
        // within its own key handling leaves the next one deaf to Escape.
        if (k->key() == Qt::Key_Left) {
            QMetaObject::invokeMethod(
                this, [this] { moveBy(-1); }, Qt::QueuedConnection);
            return true;
        }
        if (k->key() == Qt::Key_Right) {
            // Right opens a nested submenu where there is one; otherwise it moves along the bar.
            QAction* active = menu->activeAction();
            if (active && active->menu())
                return false;
            QMetaObject::invokeMethod(
                this, [this] { moveBy(1); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        // Moving onto another item with a submenu opens that one instead, as menu bars do.
        auto* m = static_cast<QMouseEvent*>(e);
        QAction* a = actionAt(mapFromGlobal(m->globalPosition().toPoint()));
        if (a && a != current_ && a->menu() && a->isEnabled()) {
            const bool keys = keyboard_;
            openMenu(a, false);
            keyboard_ = keys;
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = mapFromGlobal(m->globalPosition().toPoint());
        QAction* a = rect().contains(at) ? actionAt(at) : nullptr;
        if (a && a != current_ && !a->menu() && a->isEnabled())
            pressed_ = a; // the submenu closes; the release over the item runs it
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard

QWidget* WrappingMenuBar::focusInWindow() const
{
    QWidget* focus = window()->focusWidget();
    return focus != this ? focus : nullptr;
}

void WrappingMenuBar::enterKeyboardMode()
{
    const QList<QAction*> list = items();
    if (list.isEmpty() || !isVisible() || !isEnabled())
        return;
    if (!keyboard_)
        focusBefore_ = focusInWindow();
    keyboard_ = true;
    // Focus first: the bar's own focus event would otherwise follow the item's.
    setFocus(Qt::MenuBarFocusReason);
    setCurrent(list.first());
    update();
}

void WrappingMenuBar::leaveKeyboardMode()
{
    if (!keyboard_)
        return;
    keyboard_ = false;
    escaped_ = false;
    current_ = nullptr;
    if (hasFocus()) {
        if (focusBefore_ && focusBefore_ != this)
            focusBefore_->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
    }
    focusBefore_ = nullptr;
    update();
}

void WrappingMenuBar::moveBy(int step)
{
    const QList<QAction*> list = items();
    if (list.isEmpty())
        return;
    const bool reopen = open_ != nullptr;
    closeMenu();
    const qsizetype n = list.size();
    qsizetype i = list.indexOf(current_);
    for (qsizetype tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : ((i + step) % n + n) % n;
        if (list.at(i)->isEnabled())
            break;
    }
    keyboard_ = true;
    if (reopen && list.at(i)->menu()) {
        openMenu(list.at(i), true);
    } else {
        setFocus(Qt::MenuBarFocusReason);
        setCurrent(list.at(i));
    }
    update();
}

void WrappingMenuBar::keyPressEvent(QKeyEvent* e)
{
    if (!keyboard_ || !current_) {
        e->ignore();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
        moveBy(layoutDirection() == Qt::RightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        moveBy(layoutDirection() == Qt::RightToLeft ? -1 : 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (current_->menu())
            openMenu(current_, true);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current_->menu())
            openMenu(current_, true);
        else
            runCommand(current_);
        break;
    case Qt::Key_Escape:
        leaveKeyboardMode();
        break;
    default:
        // F10 and Alt reach the window's filter, which toggles the keyboard mode.
        e->ignore();
        return;
    }
    e->accept();
}

void WrappingMenuBar::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void WrappingMenuBar::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // A submenu taking the keyboard keeps the mode; anything else (another window, a click
    // elsewhere) ends it.
    if (keyboard_ && !open_ && e->reason() != Qt::PopupFocusReason && !escaped_) {
        keyboard_ = false;
        current_ = nullptr;
        focusBefore_ = nullptr;
    }
    update();
}

bool WrappingMenuBar::filterWindowEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->isAutoRepeat())
            return false;
        // Alt's own bit is left out: it differs between the key event X gives and the copy a
        // screen reader's bridge hands on (which has it the other way round).
        if (k->key() == Qt::Key_Alt && (k->modifiers() & ~Qt::AltModifier) == Qt::NoModifier) {
            altAlone_ = true;
            return false;
        }
        altAlone_ = false;
        if (k->key() == Qt::Key_F10 && k->modifiers() == Qt::NoModifier) {
            if (keyboard_)
                leaveKeyboardMode();
            else
                enterKeyboardMode();
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->isAutoRepeat() || k->key() != Qt::Key_Alt || !altAlone_)
            return false;
        altAlone_ = false;
        if (keyboard_)
            leaveKeyboardMode();
        else
            enterKeyboardMode();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
        altAlone_ = false;
        return false;
    default:
        return false;
    }
}

bool WrappingMenuBar::eventFilter(QObject* watched, QEvent* e)
{
    if (open_ && watched == open_)
        return filterMenuEvent(open_, e);
    if (watched == window())
        return filterWindowEvent(e);
    return false;
}
