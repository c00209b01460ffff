#include "widgets/Localised_file_delegate.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTreeView>

namespace {

// The columns of QFileSystemModel.
constexpr int Size_column = 1;
constexpr int Date_column = 3;

}  // namespace

QString Localised_file_delegate::Shown_text(const QModelIndex& index) const
{
    if (const auto* files = qobject_cast<const QFileSystemModel*>(index.model())) {
        if (index.column() == Size_column && !files->isDir(index))
            return QLocale().formattedDataSize(files->size(index));
        if (index.column() == Date_column)
            return QLocale().toString(files->lastModified(index), QLocale::ShortFormat);
    }
    return index.data(Qt::DisplayRole).toString();
}

void Localised_file_delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = Shown_text(index);
}

void Localise_file_list(QFileDialog& dialog)
{
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        list->setItemDelegate(new Localised_file_delegate(list));
}
