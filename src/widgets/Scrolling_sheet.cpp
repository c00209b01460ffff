/*
 * Nests a sheet in a frameless scroll area that fills the dialog through a layout.
 */
#include "widgets/Scrolling_sheet.h"

#include <QScrollArea>
#include <QVBoxLayout>

QWidget* Add_scrolling_sheet(QWidget& dialog, QSize content)
{
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* scroller = new QScrollArea(&dialog);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    // The sheet grows with the viewport but stops shrinking at its minimum size, where scroll bars
    // take over.
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);  // the dialog's own background shows
    layout->addWidget(scroller);
    auto* sheet = new QWidget(scroller);
    sheet->setMinimumSize(content);
    scroller->setWidget(sheet);
    return sheet;
}
