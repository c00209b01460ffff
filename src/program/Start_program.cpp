#include "program/Start_program.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>

#include <csignal>

#include "program/French_language.h"
#include "program/Hint_style.h"

void Start_program(QApplication& application)
{
    // A file-size limit must make a save fail ("Disque plein"), not end the program with
    // the user's changes.
    std::signal(SIGXFSZ, SIG_IGN);

    Use_french_locale();
    auto* qt_french = new QTranslator(&application);
    if (Load_qt_french(*qt_french))
        QApplication::installTranslator(qt_french);
    auto* file_dialog_french = new QTranslator(&application);
    if (Load_file_dialog_french(*file_dialog_french))
        QApplication::installTranslator(file_dialog_french);
    Install_hint_style(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/quorvel.png")));
}
