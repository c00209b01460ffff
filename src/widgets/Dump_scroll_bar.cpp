#include "widgets/Dump_scroll_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

Dump_scroll_bar::Dump_scroll_bar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    // A screen reader would otherwise say only "scroll bar" and its value.
    setAccessibleName(QStringLiteral("Défilement du vidage hexadécimal"));
}

void Dump_scroll_bar::initStyleOption(QStyleOptionSlider* option) const
{
    QScrollBar::initStyleOption(option);
    // Styles size the thumb from the page step; without one it takes its smallest size.
    // Painting and hit testing both read this option, so they stay in step.
    option->pageStep = 0;
}

void Dump_scroll_bar::keyPressEvent(QKeyEvent* event)
{
    // Qt's vertical bar steps Left down the file and Right up it; here Left is Up and Right
    // is Down.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        QKeyEvent as_up_or_down(event->type(), event->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                                event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
        QScrollBar::keyPressEvent(&as_up_or_down);
        event->setAccepted(as_up_or_down.isAccepted());
        return;
    }
    QScrollBar::keyPressEvent(event);
}

void Dump_scroll_bar::Turn_wheel(int angle_delta)
{
    // In 64 bits, and no more lines than any range holds: a huge turn or a huge number of
    // wheel-scroll lines must not overflow.
    const std::int64_t turn = std::int64_t{wheel_rest_} + angle_delta;
    const std::int64_t notches = turn / QWheelEvent::DefaultDeltasPerStep;
    wheel_rest_ = static_cast<int>(turn % QWheelEvent::DefaultDeltasPerStep);
    if (notches == 0)
        return;
    constexpr std::int64_t Most_lines = std::int64_t{1} << 32;
    const std::int64_t lines = std::clamp<std::int64_t>(notches * QApplication::wheelScrollLines(), -Most_lines,
                                                        Most_lines);
    const std::int64_t to = value() - lines * singleStep();
    setValue(static_cast<int>(std::clamp<std::int64_t>(to, minimum(), maximum())));
}
