// Provisional: the real About box replaces this.
#include "Unit_about_help.h"

TForm_About_help::TForm_About_help(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Á propos de ce logiciel");
}
