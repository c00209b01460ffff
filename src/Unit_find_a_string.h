#pragma once

#include "widgets/Designed_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The search dialog: asks for the text that Rechercher looks for. Created once, hidden
// between uses, keeps its text from one use to the next. Its only way out besides
// Chercher is the close box, which cancels; Esc does nothing.
class TForm_rechercher : public Designed_dialog {
    Q_OBJECT
public:
    static constexpr QPoint Designed_position{471, 356};
    static constexpr QSize Designed_outer_size{382, 79};

    explicit TForm_rechercher(QWidget* parent = nullptr);

    QLabel* Label_chaine_a_rechercher = nullptr;
    QLineEdit* Edit_chaine_a_rechercher = nullptr;
    QPushButton* BitBtn_chercher = nullptr;

private:
    void FormCreate();
    void Edit_chaine_a_rechercherChange();
    void BitBtn_chercherClick();
};
