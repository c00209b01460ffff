#include "program/Window_message_box.h"

#include <QMessageBox>

#include "program/Cursor_override.h"

void Show_message_box(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // A box may come up in the middle of a wait: the user needs the pointer to answer it.
    Cursor_override arrow(Qt::ArrowCursor);
    box.exec();
}

void Window_message_box::Show(const std::string& text, const std::string& title)
{
    Show_message_box(QString::fromStdString(text), QString::fromStdString(title));
}
