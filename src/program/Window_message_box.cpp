#include "program/Window_message_box.h"

#include <QMessageBox>

#include "program/Cursor_override.h"

void Show_message_box(const QString& text, const QString& title, QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // Paths and system texts may hold "<b>" or "&lt;": shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A box may come up in the middle of a wait: the user needs the pointer to answer it.
    Cursor_override arrow(Qt::ArrowCursor);
    box.exec();
}

void Window_message_box::Show(const std::string& text, const std::string& title)
{
    Show_message_box(QString::fromStdString(text), QString::fromStdString(title));
}
