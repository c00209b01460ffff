#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// What long work does and how far it is: its text, a bar in percent of the bytes and
// Annuler. Modal over the whole program, with an ordinary pointer of its own. Escape and
// the close box press Annuler; the window closes only when its owner says so.
class Progress_window : public QDialog {
    Q_OBJECT
public:
    // The text it shows is also its name for a screen reader.
    Progress_window(QWidget* parent, const QString& text);

    void Show_progress(std::uint64_t done, std::uint64_t total);
    // Annuler was pressed and taken: it is not pressed twice.
    void Stopping();
    // Annuler can no longer be pressed; the window says why.
    void Can_no_longer_stop();

    QLabel* Label_text = nullptr;
    QProgressBar* Bar = nullptr;
    QPushButton* Button_annuler = nullptr;
    QLabel* Label_why = nullptr;

signals:
    void Annuler_pressed();

public slots:
    void reject() override;
};
