// Provisional: the real dialog replaces this.
#include "Unit_find_a_string.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_rechercher::TForm_rechercher(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Rechercher");
    Label_chaine_a_rechercher = new QLabel("Chaine à rechercher :", this);
    Edit_chaine_a_rechercher = new QLineEdit(this);
    BitBtn_chercher = new QPushButton("Chercher", this);
}
