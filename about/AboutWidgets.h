#pragma once
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <utility>

// The custom controls of the about box.
namespace AboutWidgets {

inline const QColor SilverGrey(192, 192, 192);
inline const QColor ShadowGrey(128, 128, 128);

// A click is a left press and release inside the same control. A control without a handler
// swallows its clicks: they do not reach the panel or box beneath it.
template <class Base>
class Clickable : public Base {
public:
    template <class... Args>
    explicit Clickable(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        armed_ = e->button() == Qt::LeftButton;
        e->accept();
    }
    // The second press of a double click makes no click of its own.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        armed_ = false;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        const bool click = armed_ && e->button() == Qt::LeftButton
            && this->rect().contains(e->position().toPoint());
        armed_ = false;
        if (click && onClick)
            onClick();
    }

private:
    bool armed_ = false;
};

using ClickableLabel = Clickable<QLabel>;

// A 1-pixel bevel: lowered for the panels, raised for the box round the small pictures.
class Bevel : public Clickable<QFrame> {
public:
    Bevel(QWidget* parent, bool raised) : Clickable<QFrame>(parent), raised_(raised) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool raised_;
};

// An OK button with its glyph, a green check, 2 pixels from the left edge and the caption
// centred in the space to its right.
class OkButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace AboutWidgets
