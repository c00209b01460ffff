#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QRect>

#include <optional>

// Tells clicks from the mouse events a window receives: the left button pressed inside its
// area and released inside it again. The second press of a double click makes no second
// click.
class Window_click {
public:
    void Pressed(const QMouseEvent& event, const QRect& area)
    {
        if (event.button() == Qt::LeftButton)
            pressed_inside_ = area.contains(event.position().toPoint());
    }

    // Where the click was, when this release ends one.
    std::optional<QPoint> Released(const QMouseEvent& event, const QRect& area)
    {
        if (event.button() != Qt::LeftButton)
            return std::nullopt;
        const QPoint at = event.position().toPoint();
        const bool click = pressed_inside_ && area.contains(at);
        pressed_inside_ = false;
        if (!click)
            return std::nullopt;
        return at;
    }

    void Double_pressed() { pressed_inside_ = false; }

private:
    bool pressed_inside_ = false;
};
