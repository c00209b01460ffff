#pragma once

#include <QDialog>

#include "widgets/Outer_size_fit.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMoveEvent;
class QPushButton;
class QShowEvent;

// The search dialog: asks for the text that Rechercher looks for. Created once, hidden
// between uses, keeps its text from one use to the next. Its only way out besides
// Chercher is the close box, which cancels; Esc does nothing.
class TForm_rechercher : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize Designed_outer_size{382, 79};

    explicit TForm_rechercher(QWidget* parent = nullptr);

    QLabel* Label_chaine_a_rechercher = nullptr;
    QLineEdit* Edit_chaine_a_rechercher = nullptr;
    QPushButton* BitBtn_chercher = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FormCreate();
    void Edit_chaine_a_rechercherChange();
    void BitBtn_chercherClick();

    Outer_size_fit outer_size_{Designed_outer_size};
};
