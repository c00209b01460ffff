#include "Error_report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <new>

#include "Cursor_override.h"

QString Text_with_period(const QString& text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

QString Application_title(const QString& executable_path)
{
    QString name = QFileInfo(executable_path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.front() + name.mid(1).toLower();
}

void Show_error_report(const std::exception& error)
{
    // The library's own text for exhausted memory is English; the program speaks French.
    const QString text = dynamic_cast<const std::bad_alloc*>(&error)
                             ? QStringLiteral("Mémoire insuffisante")
                             : QString::fromUtf8(error.what());
    QMessageBox box(QMessageBox::Critical, Application_title(QCoreApplication::applicationFilePath()),
                    Text_with_period(text), QMessageBox::Ok);
    // Paths and system texts may hold "<b>" or "&lt;": shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The report may come up in the middle of a wait: the user needs the pointer to answer it.
    Cursor_override arrow(Qt::ArrowCursor);
    box.exec();
}
