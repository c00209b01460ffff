#include "widgets/Designed_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/Window_look.h"

namespace {

// How far the controls reach from the sheet's top-left corner.
QSize Controls_extent(const QWidget& sheet)
{
    QRect extent;
    for (const QWidget* control : sheet.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        extent |= control->geometry();
    return {extent.right() + 1, extent.bottom() + 1};
}

}  // namespace

Designed_dialog::Designed_dialog(QWidget* parent, Qt::WindowFlags flags, const QString& title, QPoint designed_position)
    : QDialog(parent, flags)
{
    setWindowTitle(title);
    Give_window_look(*this);
    move(designed_position);
}

QWidget* Designed_dialog::Add_scrolling_sheet(QSize designed_outer_size)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);  // only the controls take the keyboard focus
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);  // the dialog's own background shows
    layout->addWidget(scroller);
    sheet_ = new QWidget(scroller);
    scroller->setWidget(sheet_);
    outer_size_.emplace(designed_outer_size);
    resize(designed_outer_size);  // until the frame is known
    return sheet_;
}

void Designed_dialog::Fix_client_size(QSize designed_client_size)
{
    setFixedSize(designed_client_size);
}

void Designed_dialog::reject() {}

void Designed_dialog::showEvent(QShowEvent* event)
{
    // The sheet scrolls once the window is smaller than the controls' extent, whatever
    // size the designed client area had: a taller title bar must not bring scroll bars.
    if (sheet_)
        sheet_->setMinimumSize(Controls_extent(*sheet_));
    QDialog::showEvent(event);
    if (outer_size_)
        outer_size_->Settle(*this);
}

void Designed_dialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (outer_size_)
        outer_size_->Settle(*this);
}

void Designed_dialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Designed_dialog::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        done(QDialog::Rejected);
    event->accept();
}
