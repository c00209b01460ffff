/*
 * Fills the caller's translator from Qt's translations folder, without installing it.
 */
#include "program/Load_qt_french.h"

#include <QLibraryInfo>
#include <QTranslator>

bool Load_qt_french(QTranslator& translator)
{
    return translator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
