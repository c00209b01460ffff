#pragma once

#include "Unit_about_help.h"
#include "Unit_change_a_caractere.h"
#include "Unit_find_a_string.h"
#include "Unit_main_quorvel.h"

// The program's four windows, created in this order at start-up and living until it ends.
// The main window gets the three dialogs its commands show.
struct Quorvel_windows {
    Quorvel_windows();

    TForm1 Form1;
    TForm_change_a_char Form_change_a_char;
    TForm_rechercher Form_rechercher;
    TForm_About_help Form_About_help;
};
