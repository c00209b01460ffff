#pragma once

#include <QDialog>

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
    void Settle_outer_size();

    bool outer_size_settled_ = false;
};
