#pragma once

#include <QFont>

// The font of all the program's windows: MS Sans Serif where it exists, else its nearest
// match here, 11 pixels high. The dump's geometry does not depend on which one is found.
QFont Window_font();
