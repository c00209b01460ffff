#pragma once

#include <QCursor>
#include <QGuiApplication>

#include <utility>

// Shows this cursor over all the program's windows for as long as the object lives, and
// puts back the one it covered on every way out of the scope.
class Cursor_override {
public:
    explicit Cursor_override(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~Cursor_override() { QGuiApplication::restoreOverrideCursor(); }
    Cursor_override(const Cursor_override&) = delete;
    Cursor_override& operator=(const Cursor_override&) = delete;
};

// Runs `body` under this cursor and gives what it returns; the cursor it covered comes
// back however `body` ends, an exception included.
template <typename Body>
auto With_cursor(Qt::CursorShape shape, Body&& body)
{
    const Cursor_override shown(shape);
    return std::forward<Body>(body)();
}

// Runs `body` under the wait cursor: for work the user waits for (reading, writing, searching).
template <typename Body>
auto With_wait_cursor(Body&& body)
{
    return With_cursor(Qt::WaitCursor, std::forward<Body>(body));
}
