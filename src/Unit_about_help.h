#pragma once

#include <QDialog>

// The About box: describes the program and hexadecimal notation. Created once.
class TForm_About_help : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About_help(QWidget* parent = nullptr);
};
