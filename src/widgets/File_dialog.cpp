#include "widgets/File_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

File_dialog::File_dialog(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
}

QLineEdit* File_dialog::Name_box() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void File_dialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // The name box exists once Qt's own dialog is up.
    if (!watching_name_box_) {
        if (QLineEdit* name_box = Name_box()) {
            // Qt decides after each change whether its button may accept; a quoted name
            // always may, since it is taken as it is.
            connect(name_box, &QLineEdit::textChanged, this, [this] { Allow_literal_name(); });
            watching_name_box_ = true;
        }
    }
    Allow_literal_name();  // for a name proposed before the dialog came up
}

void File_dialog::Propose(const QString& folder, const QString& path)
{
    setDirectory(folder);
    if (!path.isEmpty())
        selectFile(path);  // a full path: its folder is shown, its name goes in the box
    else if (QLineEdit* name_box = Name_box())
        name_box->clear();  // no name left over from an earlier use
}

std::optional<QString> File_dialog::Choose()
{
    literal_.reset();
    const int result = exec();
    if (result != QDialog::Accepted)
        return std::nullopt;
    if (literal_)
        return literal_;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.constFirst();
}

void File_dialog::accept()
{
    QLineEdit* name_box = Name_box();
    const QString typed = name_box ? name_box->text() : QString();
    if (!typed.contains(u'"')) {
        QFileDialog::accept();
        return;
    }
    // Relative to the folder shown, as any typed name; a full path stays as it is.
    const QFileInfo chosen(directory().absoluteFilePath(typed));
    if (chosen.isDir()) {
        // A folder's name enters the folder, as it does without quotes.
        setDirectory(chosen.absoluteFilePath());
        name_box->clear();
        return;
    }
    literal_ = chosen.absoluteFilePath();
    QDialog::accept();
}

void File_dialog::Allow_literal_name()
{
    QLineEdit* name_box = Name_box();
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name_box || !buttons || !name_box->text().contains(u'"'))
        return;
    const auto role = acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save;
    if (QPushButton* button = buttons->button(role))
        button->setEnabled(true);
}

void File_dialog::done(int result)
{
    Close_completion_list();
    QFileDialog::done(result);
}

// Enter can confirm a name while the name box's completion list is up. The list is closed
// while the dialog still holds the keyboard: closed after, it would give the keyboard back
// to the hidden dialog, and left open it would swallow the next click on the window.
void File_dialog::Close_completion_list()
{
    for (QCompleter* completer : findChildren<QCompleter*>())
        if (completer->popup())
            completer->popup()->hide();
}
