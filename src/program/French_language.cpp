/*
 * Fills translators from Qt's translations folder and from the program's resources, and sets the
 * default locale; installing the translators is left to the caller.
 */
#include "program/French_language.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool Load_qt_french(QTranslator& translator)
{
    return translator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool Load_file_dialog_french(QTranslator& translator)
{
    return translator.load(QStringLiteral(":/translations/quorvel_fr.qm"));
}

void Use_french_locale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}
