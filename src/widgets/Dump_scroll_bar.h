#pragma once

#include <QScrollBar>

// The dump's scroll bar. Its page step (320 bytes) moves the view, but the thumb keeps one
// small size whatever the file's length: no page size is known to the bar. With the focus,
// Left and Right step it like Up and Down.
class Dump_scroll_bar : public QScrollBar {
    Q_OBJECT
public:
    explicit Dump_scroll_bar(QWidget* parent = nullptr);

    // A wheel turned over the dump (in eighths of a degree, up positive): each whole notch
    // moves the bar up by the desktop's wheel-scroll lines of single steps. A turn short of
    // a notch is kept and adds to the next one.
    void Turn_wheel(int angle_delta);

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int wheel_rest_ = 0;  // wheel turn short of a whole notch
};
