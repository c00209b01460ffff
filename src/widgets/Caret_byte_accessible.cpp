/*
 * Answers a screen reader's questions about one byte from the phrase and screen rectangle given at
 * construction. The dump widget alone is consulted live: validity, window and parent come through
 * it. The object has no children.
 */
#include "widgets/Caret_byte_accessible.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

#include <utility>

Caret_byte_accessible::Caret_byte_accessible(QWidget* dump, QString said, QRect screen_rect)
    : dump_(dump), said_(std::move(said)), screen_rect_(screen_rect)
{
}

bool Caret_byte_accessible::isValid() const
{
    // QPointer turns null when the widget is destroyed, so a reader still holding this object gets
    // false instead of a dangling pointer.
    return !dump_.isNull();
}

QObject* Caret_byte_accessible::object() const
{
    return nullptr;
}

QWindow* Caret_byte_accessible::window() const
{
    // The handle belongs to the top-level widget and is null until that has a native window.
    return dump_ ? dump_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* Caret_byte_accessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface* Caret_byte_accessible::parent() const
{
    return dump_ ? QAccessible::queryAccessibleInterface(dump_.data()) : nullptr;
}

QAccessibleInterface* Caret_byte_accessible::child(int) const
{
    return nullptr;
}

int Caret_byte_accessible::childCount() const
{
    return 0;
}

int Caret_byte_accessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString Caret_byte_accessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? said_ : QString();
}

void Caret_byte_accessible::setText(QAccessible::Text, const QString&) {}

QRect Caret_byte_accessible::rect() const
{
    return screen_rect_;
}

QAccessible::Role Caret_byte_accessible::role() const
{
    return QAccessible::Client;
}

QAccessible::State Caret_byte_accessible::state() const
{
    QAccessible::State state;
    state.focusable = true;
    state.focused = true;
    state.readOnly = true;
    return state;
}
