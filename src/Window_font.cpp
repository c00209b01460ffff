/*
 * Builds a fresh font at each call, sized in pixels whatever the screen's DPI.
 */
#include "Window_font.h"

#include <QStringList>

QFont Window_font()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}
