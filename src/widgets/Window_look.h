#pragma once

#include <QFont>

class QWidget;

// The font of all the program's windows: MS Sans Serif where it exists, else its nearest
// match here, 11 pixels high. The dump's geometry does not depend on which one is found.
QFont Window_font();

// Gives a window the look all the program's windows share: the window font on a
// button-face background.
void Give_window_look(QWidget& window);
