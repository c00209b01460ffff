#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;

// The About box: describes the program and hexadecimal notation. Created once, hidden
// between uses, closed by its close box only.
class TForm_About_help : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About_help(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Image1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
