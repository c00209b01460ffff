#include <QApplication>

#include "Quorvel_windows.h"
#include "program/Start_program.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Start_program(application);

    Quorvel_windows windows;
    windows.Form1.show();
    return QApplication::exec();
}
