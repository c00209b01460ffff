#pragma once

#include <QDialog>

#include "widgets/Outer_size_fit.h"

class QLineEdit;
class QPushButton;

// The change-a-character dialog: shows a byte's character and takes the character that
// replaces it. Created once and reused; it has no Cancel button: Esc does nothing and the
// close box cancels.
class TForm_change_a_char : public QDialog {
    Q_OBJECT
public:
    static constexpr QPoint Designed_position{469, 369};
    static constexpr QSize Designed_outer_size{270, 95};

    explicit TForm_change_a_char(QWidget* parent = nullptr);

    QLineEdit* Edit_change = nullptr;
    QPushButton* Button_change = nullptr;

    void FormActivate();
    void Edit_changeChange();
    void Button_changeClick();

    // Esc would reject; this dialog has nothing to reject with but its close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Outer_size_fit outer_size_{Designed_outer_size};
};
