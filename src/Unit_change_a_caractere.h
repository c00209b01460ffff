#pragma once

#include <cstdint>

#include "widgets/Designed_dialog.h"

class QLineEdit;
class QPushButton;

// The change-a-character dialog: shows a byte's character and takes the character that
// replaces it. Created once and reused; it has no Cancel button: Esc does nothing and the
// close box cancels.
class TForm_change_a_char : public Designed_dialog {
    Q_OBJECT
public:
    static constexpr QPoint Designed_position{469, 369};
    static constexpr QSize Designed_outer_size{270, 95};

    explicit TForm_change_a_char(QWidget* parent = nullptr);

    QLineEdit* Edit_change = nullptr;
    QPushButton* Button_change = nullptr;

    // Names, for a screen reader only, the byte whose character the box shows: its offset,
    // its code and its character.
    void Describe_byte(std::int64_t offset, std::uint8_t code);

    void FormActivate();
    void Edit_changeChange();
    void Button_changeClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
