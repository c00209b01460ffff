#pragma once

class QApplication;

// Readies the application as the program needs it before any window is made: French
// texts (Qt's own and the file dialog's) and a French locale, hints that wake up after
// half a second, the window icon, and a file-size limit that makes a save fail instead of
// ending the program. main() and the window tests both start this way, so the tests see
// the program as the user does.
void Start_program(QApplication& application);
