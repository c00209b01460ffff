#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The search dialog: asks for the text that Rechercher looks for. Created once, hidden
// between uses, keeps its text from one use to the next.
class TForm_rechercher : public QDialog {
    Q_OBJECT
public:
    explicit TForm_rechercher(QWidget* parent = nullptr);

    QLabel* Label_chaine_a_rechercher = nullptr;
    QLineEdit* Edit_chaine_a_rechercher = nullptr;
    QPushButton* BitBtn_chercher = nullptr;
};
