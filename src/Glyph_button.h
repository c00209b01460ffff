#pragma once

#include <QPushButton>

// A push button with a small picture left of its caption and a hint shown on hover.
// While disabled it shows no hint and lets clicks through to the window beneath it, as
// the program expects of its disabled commands. Enter presses it while it has the focus,
// as Space does.
class Glyph_button : public QPushButton {
    Q_OBJECT
public:
    static constexpr int Hint_duration_ms = 2500;

    Glyph_button(const QString& caption, const QString& picture, QSize picture_size, const QString& hint,
                 QWidget* parent);

    // A button may keep its hint text without ever showing it.
    void Set_hint_shown(bool shown) { hint_shown_ = shown; }
    bool Hint_shown() const { return hint_shown_; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hint_shown_ = true;
};
