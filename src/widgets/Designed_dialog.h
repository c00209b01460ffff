#pragma once

#include <QDialog>

#include <optional>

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

private:
    // Brings the window to its designed outer size, frame included, once the frame is known.
    void Fit_outer_size();

    QWidget* sheet_ = nullptr;
    // The designed outer size until the window has been brought to it; after that the size
    // is the user's.
    std::optional<QSize> outer_size_to_fit_;
};
