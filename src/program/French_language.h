#pragma once

class QTranslator;

// Loads Qt's own French texts (dialog buttons, the file dialog) whatever the system's
// language, so that the whole user interface speaks French. Returns whether they loaded.
bool Load_qt_french(QTranslator& translator);

// Loads the French texts of Qt's file dialog that Qt's own translation lacks (built into
// the program). Returns whether they loaded.
bool Load_file_dialog_french(QTranslator& translator);

// Makes French (France) the default locale, so that numbers, sizes and dates read French
// whatever the system's language.
void Use_french_locale();
