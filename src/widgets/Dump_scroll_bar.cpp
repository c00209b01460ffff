#include "widgets/Dump_scroll_bar.h"

#include <QStyleOptionSlider>

Dump_scroll_bar::Dump_scroll_bar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void Dump_scroll_bar::initStyleOption(QStyleOptionSlider* option) const
{
    QScrollBar::initStyleOption(option);
    // Styles size the thumb from the page step; without one it takes its smallest size.
    // Painting and hit testing both read this option, so they stay in step.
    option->pageStep = 0;
}
