#pragma once

#include <QGuiApplication>

// Shows this cursor over all the program's windows for as long as the object lives, and
// puts back the one it covered on every way out of the scope.
class Cursor_override {
public:
    explicit Cursor_override(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~Cursor_override() { QGuiApplication::restoreOverrideCursor(); }
    Cursor_override(const Cursor_override&) = delete;
    Cursor_override& operator=(const Cursor_override&) = delete;
};
