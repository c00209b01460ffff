#pragma once

class QTranslator;

// Loads Qt's own French texts (dialog buttons, the file dialog) whatever the system's
// language, so that the whole user interface speaks French. Returns whether they loaded.
bool Load_qt_french(QTranslator& translator);
