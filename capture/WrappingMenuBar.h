#pragma once
#include <QMenuBar>
#include <QPointer>

class QMenu;

// A menu bar that never hides an item: when the captions do not fit in one row it lays them
// out in as many rows as they need, and its height follows. Items are drawn by the style as
// menu-bar items. A command item acts on a click; an item with a submenu opens it below itself.
//
// With no accelerators in the captions the keyboard still reaches it: F10, or Alt pressed and
// released alone, highlights the first item; Left and Right move along the bar (also while a
// submenu is open), Down, Up or Enter open a submenu, Enter runs a command, Escape closes the
// submenu and then leaves the bar.
//
// It derives from QMenuBar so that the main window knows it as its menu bar, but does all its
// own layout, drawing and input: QMenuBar's single row would put the items that do not fit
// behind an extension button.
class WrappingMenuBar : public QMenuBar {
    Q_OBJECT

public:
    explicit WrappingMenuBar(QWidget* parent);

    // Where an item lies in the bar (empty when it is not shown). Hides QMenuBar's, which knows
    // nothing of the rows.
    QRect actionGeometry(QAction* action) const;
    QAction* actionAt(const QPoint& pos) const;
    // The highlighted item, if any.
    QAction* activeAction() const { return current_; }
    // True while the keyboard is on the bar.
    bool keyboardMode() const { return keyboard_; }
    // The items shown, in order.
    QList<QAction*> items() const;
    // What assistive technology asks for: an item's submenu opened below it (with the keyboard
    // on the bar, as after F10, so that Left and Right go on along it), or a command run.
    void showMenuOf(QAction* action);
    void runItem(QAction* action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    // The captions changed: the bar's rows and its narrowest width may have changed.
    void itemsChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The items' rectangles for a bar width wide, in items() order, and the bar's height.
    QList<QRect> layoutFor(int width, int* height) const;
    QSize itemSize(QAction* action) const;
    void relayout();

    void enterKeyboardMode();
    void leaveKeyboardMode();
    void moveBy(int step);
    void openMenu(QAction* action, bool selectFirst);
    void closeMenu();
    void runCommand(QAction* action);
    void menuClosed();
    // Tells assistive technology which item the highlight is on (a focus event naming it).
    void setCurrent(QAction* action);
    void announceCurrent();
    bool filterMenuEvent(QMenu* menu, QEvent* event);
    bool filterWindowEvent(QEvent* event);
    QWidget* focusInWindow() const; // the window's own focus, not the bar's

    QList<QRect> rects_; // for the current width, in items() order
    QAction* current_ = nullptr; // highlighted item
    QAction* pressed_ = nullptr; // command item under a held mouse button
    QPointer<QMenu> open_; // the submenu open below current_
    // A press on the bar's empty part: a drag from there moves the window (a window manager
    // may give a shaped window no title bar; xfwm4 does, and without one there is none). The
    // bar moves it itself, from the press on: a window manager's own move (startSystemMove)
    // would start from where the pointer is once the drag is recognised, and lose the way
    // gone until then.
    bool dragArmed_ = false;
    bool movingByHand_ = false;
    QPoint dragStart_; // global position of the press
    QPoint windowAtStart_; // the window's position then
    QPointer<QWidget> focusBefore_; // where the keyboard goes back to
    bool keyboard_ = false;
    bool altAlone_ = false; // Alt is down and nothing else happened since
    bool escaped_ = false; // the open submenu is closing by Escape
    bool switching_ = false; // closing one submenu to open another
};
