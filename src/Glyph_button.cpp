#include "Glyph_button.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QToolTip>

Glyph_button::Glyph_button(const QString& caption, const QString& picture, QSize picture_size,
                           const QString& hint, QWidget* parent)
    : QPushButton(caption, parent)
{
    // A picture that is missing leaves an empty icon: the button still works.
    setIcon(QIcon(picture));
    setIconSize(picture_size);
    setToolTip(hint);
    setToolTipDuration(Hint_duration_ms);
    setAutoDefault(false);
}

bool Glyph_button::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && (!isEnabled() || !hint_shown_)) {
        QToolTip::hideText();
        return true;  // swallowed: no hint from this button now
    }
    return QPushButton::event(event);
}

void Glyph_button::changeEvent(QEvent* event)
{
    // Qt's disabled buttons swallow clicks; ours pass them to the window (only while disabled).
    if (event->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    QPushButton::changeEvent(event);
}

void Glyph_button::keyPressEvent(QKeyEvent* event)
{
    // Qt presses a button on Enter only when it is a dialog's default; the program's
    // command buttons take Enter whenever they have the focus (the keypad's Enter too).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
