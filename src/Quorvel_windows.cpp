/*
 * Hands the main window its dialogs, all constructed before this body runs.
 */
#include "Quorvel_windows.h"

Quorvel_windows::Quorvel_windows()
{
    Form1.Use_dialogs(Form_change_a_char, Form_rechercher, Form_About_help);
}
