#pragma once

#include <QDialog>

#include <optional>

#include "widgets/Outer_size_fit.h"

class QCloseEvent;
class QKeyEvent;
class QMoveEvent;
class QShowEvent;

// A dialog as designed: at its designed place, with the look all the program's windows
// share. It has no Cancel button: Esc does nothing, and the close box cancels.
// Either it keeps a fixed client size, or it opens at its designed outer size (frame
// included) and stays resizable, its controls standing on a sheet that scrolls only once
// the window is too small to show them all.
class Designed_dialog : public QDialog {
    Q_OBJECT
public:
    // Only the close box cancels; Esc and the like reject nothing.
    void reject() override;

protected:
    Designed_dialog(QWidget* parent, Qt::WindowFlags flags, const QString& title, QPoint designed_position);

    // Makes the dialog resizable, opening at `designed_outer_size`, and returns the sheet
    // (owned by the dialog) on which its controls are to stand at fixed places.
    QWidget* Add_scrolling_sheet(QSize designed_outer_size);
    // Keeps the dialog's client area at this size.
    void Fix_client_size(QSize designed_client_size);

    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* sheet_ = nullptr;
    std::optional<Outer_size_fit> outer_size_;
};
