#pragma once

#include <QScrollBar>

// The dump's scroll bar. Its page step (320 bytes) moves the view, but the thumb keeps one
// small size whatever the file's length: no page size is known to the bar.
class Dump_scroll_bar : public QScrollBar {
    Q_OBJECT
public:
    explicit Dump_scroll_bar(QWidget* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
};
