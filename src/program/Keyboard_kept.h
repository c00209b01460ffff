#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Gives the keyboard back, when the object goes, to the control that had it when the object
// was made, in its window. A modal window that closes leaves the keyboard to the window
// manager, which may give it elsewhere or not at all (when none runs), and a screen reader's
// pace can leave Qt's focus in the closed window.
class Keyboard_kept {
public:
    Keyboard_kept() : control_(QApplication::focusWidget()) {}
    ~Keyboard_kept()
    {
        if (!control_ || !control_->isVisible())
            return;
        if (QApplication::focusWidget() == control_ && control_->isActiveWindow())
            return;
        control_->window()->activateWindow();
        control_->setFocus(Qt::OtherFocusReason);
    }
    Keyboard_kept(const Keyboard_kept&) = delete;
    Keyboard_kept& operator=(const Keyboard_kept&) = delete;

private:
    QPointer<QWidget> control_;
};
