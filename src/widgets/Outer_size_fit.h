#pragma once

#include <QSize>

class QWidget;

// Brings a resizable top-level window to its designed outer size, frame included. The frame
// is known only once the window manager has framed the window (never on platforms without
// frames), so Settle is called on every show and move until it has worked once; after that
// the size is the user's.
class Outer_size_fit {
public:
    explicit Outer_size_fit(QSize outer) : outer_(outer) {}
    void Settle(QWidget& window);

private:
    QSize outer_;
    bool settled_ = false;
};
