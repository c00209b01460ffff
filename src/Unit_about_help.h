#pragma once

#include "widgets/Designed_dialog.h"

class QLabel;

// The About box: describes the program and hexadecimal notation. Created once, hidden
// between uses, closed by its close box only.
class TForm_About_help : public Designed_dialog {
    Q_OBJECT
public:
    static constexpr QPoint Designed_position{268, 300};
    static constexpr QSize Designed_client_size{749, 182};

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
};
