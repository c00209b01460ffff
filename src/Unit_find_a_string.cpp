#include "Unit_find_a_string.h"

#include "widgets/Place_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

TForm_rechercher::TForm_rechercher(QWidget* parent)
    : Designed_dialog(parent,
                      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint,
                      QStringLiteral("Rechercher"), Designed_position)
{
    QWidget* sheet = Add_scrolling_sheet(Designed_outer_size);

    Label_chaine_a_rechercher = new QLabel("Chaine à rechercher :", sheet);
    Label_chaine_a_rechercher->setObjectName("Label_chaine_a_rechercher");
    Place_label(Label_chaine_a_rechercher, QRect(16, 16, 102, 13));

    Edit_chaine_a_rechercher = new QLineEdit(sheet);
    Edit_chaine_a_rechercher->setObjectName("Edit_chaine_a_rechercher");
    Edit_chaine_a_rechercher->setGeometry(128, 12, 153, 21);
    // Qt cuts a text at 32,767 characters, and the cut text would then be searched instead
    // of the one given; a text as long as the largest file must stay whole.
    Edit_chaine_a_rechercher->setMaxLength(std::numeric_limits<int>::max());
    // A screen reader names the box by its label.
    Label_chaine_a_rechercher->setBuddy(Edit_chaine_a_rechercher);

    BitBtn_chercher = new QPushButton("Chercher", sheet);
    BitBtn_chercher->setObjectName("BitBtn_chercher");
    BitBtn_chercher->setGeometry(292, 12, 75, 25);
    // Enter presses it; QDialog does so only while it is enabled.
    BitBtn_chercher->setDefault(true);

    setTabOrder(Edit_chaine_a_rechercher, BitBtn_chercher);
    // Every showing gives the edit box the focus as a tab would (QDialog does so), which
    // selects the kept text: a new text typed replaces it.
    Edit_chaine_a_rechercher->setFocus();

    connect(Edit_chaine_a_rechercher, &QLineEdit::textChanged, this, &TForm_rechercher::Edit_chaine_a_rechercherChange);
    connect(BitBtn_chercher, &QPushButton::clicked, this, &TForm_rechercher::BitBtn_chercherClick);

    FormCreate();
}

void TForm_rechercher::FormCreate()
{
    BitBtn_chercher->setEnabled(false);
}

void TForm_rechercher::Edit_chaine_a_rechercherChange()
{
    BitBtn_chercher->setEnabled(!Edit_chaine_a_rechercher->text().isEmpty());
}

void TForm_rechercher::BitBtn_chercherClick()
{
    accept();
}
