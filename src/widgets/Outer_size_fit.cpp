/*
 * Turns the outer size into a client size once: 400x300 with an 8x30 frame gives 392x270.
 */
#include "widgets/Outer_size_fit.h"

#include <QWidget>

void Outer_size_fit::Settle(QWidget& window)
{
    if (settled_)
        return;
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    settled_ = true;
    window.resize(outer_ - frame);
}
