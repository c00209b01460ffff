/*
 * Turns an exception into a message box: its text gains a closing period where the last character
 * calls for one, and the title is made from the running executable's file name.
 */
#include "program/Error_report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <new>

#include "program/Window_message_box.h"

QString Text_with_period(const QString& text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

QString Application_title(const QString& executable_path)
{
    QString name = QFileInfo(executable_path).fileName();
    // The first dot cuts, not the last: TOOL.x64.exe gives TOOL, shown as Tool.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // A name such as .bin is empty once cut, and front() needs a character.
    if (name.isEmpty())
        return name;
    return name.front() + name.mid(1).toLower();
}

void Show_error_report(const std::exception& error)
{
    // The library's own text for exhausted memory is English; the program speaks French.
    const QString text = dynamic_cast<const std::bad_alloc*>(&error) ? QStringLiteral("Mémoire insuffisante")
                                                                     : QString::fromUtf8(error.what());
    Show_message_box(Text_with_period(text), Application_title(QCoreApplication::applicationFilePath()),
                     QMessageBox::Critical);
}
