#include "widgets/Localised_file_delegate.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// The columns of QFileSystemModel.
constexpr int Name_column = 0;
constexpr int Size_column = 1;
constexpr int Date_column = 3;

QString Size_text(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}

QString Date_text(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

// The widest texts of the size column: just below each next unit, shown as 1 024 of this
// one, from bytes to pebibytes.
QStringList Widest_sizes()
{
    QStringList texts;
    for (int unit = 1; unit <= 6; ++unit)
        texts << Size_text((qint64{1} << (10 * unit)) - 1);
    return texts;
}

// Dates with each digit in most places (year, day, hour and minute), so that the widest is
// among them whatever the font's digits.
QStringList Widest_dates()
{
    QStringList texts;
    for (int digit = 0; digit < 10; ++digit)
        texts << Date_text(QDateTime(QDate(2000 + 11 * digit, 12, 20 + digit % 9), QTime(10 + digit, 11 * digit % 60)));
    return texts;
}

}  // namespace

QString Localised_file_delegate::Shown_text(const QModelIndex& index) const
{
    if (const auto* files = qobject_cast<const QFileSystemModel*>(index.model())) {
        if (index.column() == Size_column && !files->isDir(index))
            return Size_text(files->size(index));
        if (index.column() == Date_column)
            return Date_text(files->lastModified(index));
    }
    return index.data(Qt::DisplayRole).toString();
}

void Localised_file_delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = Shown_text(index);
}

int Localised_file_delegate::Widest(const QTreeView& list, const QStringList& texts) const
{
    // Laid out as the delegate lays out a cell of the list.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.widget = &list;
    int widest = 0;
    for (const QString& text : texts) {
        option.text = text;
        widest = std::max(widest,
                          list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width());
    }
    return widest;
}

void Localise_file_list(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    auto* cells = new Localised_file_delegate(list);
    list->setItemDelegate(cells);
    // Qt sizes these columns for English texts; the French ones, the year above all, and
    // their titles must show whole. The name takes the room left.
    QHeaderView* header = list->header();
    header->resizeSection(Size_column,
                          std::max(header->sectionSizeHint(Size_column), cells->Widest(*list, Widest_sizes())));
    header->resizeSection(Date_column,
                          std::max(header->sectionSizeHint(Date_column), cells->Widest(*list, Widest_dates())));
    header->setStretchLastSection(false);
    header->setSectionResizeMode(Name_column, QHeaderView::Stretch);
}
