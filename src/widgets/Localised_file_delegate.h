#pragma once

#include <QStyledItemDelegate>

class QFileDialog;
class QTreeView;

// Draws the detail list of Qt's own file dialog with its sizes and dates in the program's
// default locale. Qt 6.4 writes them in the system's locale, which would put English sizes
// and dates in a French dialog on an English desktop. (A proxy model would do the same but
// leaves the name box's completion list without its folder-loaded signal.)
class Localised_file_delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text shown for a cell of the dialog's file list.
    QString Shown_text(const QModelIndex& index) const;
    // The width a cell of the list needs for the widest of these texts.
    int Widest(const QTreeView& list, const QStringList& texts) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Gives the dialog's detail list a Localised_file_delegate, and its size and date columns
// the width of their widest texts and titles.
void Localise_file_list(QFileDialog& dialog);
