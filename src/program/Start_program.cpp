#include "program/Start_program.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

#include <csignal>

#include "widgets/Dump_accessible.h"
#include "widgets/Window_accessible.h"

namespace {

// The platform's own style, but hints wake up after half a second.
class Hint_style : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Installs the translation from this file for the application's lifetime, if it loads.
void Install_translation(QApplication& application, const QString& file, const QString& folder = {})
{
    auto* translation = new QTranslator(&application);
    if (translation->load(file, folder))
        QApplication::installTranslator(translation);
}

}  // namespace

void Start_program(QApplication& application)
{
    // A file-size limit or a FIFO whose reader went away must make a save fail with a box,
    // not end the program with the user's changes.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // French whatever the system's language: numbers, sizes and dates, Qt's own texts
    // (dialog buttons, the file dialog), and the file dialog's texts that Qt's lack (built
    // into the program).
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    Install_translation(application, QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    Install_translation(application, QStringLiteral(":/translations/quorvel_fr.qm"));
    application.setStyle(new Hint_style);  // the application owns it
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/quorvel.png")));
    // For screen readers, asked for by class name before any window exists: the dump's text,
    // and the main window as a window.
    QAccessible::installFactory(&Dump_accessible::Factory);
    QAccessible::installFactory(&Window_accessible_factory);
}
