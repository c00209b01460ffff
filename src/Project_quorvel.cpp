#include <QApplication>
#include <QIcon>
#include <QTranslator>

#include <csignal>

#include "French_translation.h"
#include "Hint_style.h"
#include "Pictures.h"
#include "Quorvel_windows.h"

int main(int argc, char** argv)
{
    // A file-size limit must make a save fail ("Disque plein"), not end the program with
    // the user's changes.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    Use_french_locale();
    QTranslator qt_french;
    if (Load_qt_french(qt_french))
        QApplication::installTranslator(&qt_french);
    QTranslator file_dialog_french;
    if (Load_file_dialog_french(file_dialog_french))
        QApplication::installTranslator(&file_dialog_french);
    Install_hint_style(application);
    Register_pictures();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/quorvel.png")));

    Quorvel_windows windows;
    windows.Form1.show();
    return QApplication::exec();
}
