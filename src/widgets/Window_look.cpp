/*
 * Builds the shared font and applies it with a palette whose Window colour is replaced by its
 * Button colour.
 */
#include "widgets/Window_look.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

QFont Window_font()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

void Give_window_look(QWidget& window)
{
    window.setFont(Window_font());
    QPalette face = window.palette();
    // The other roles keep their colours.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    window.setPalette(face);
    window.setAutoFillBackground(true);
}
