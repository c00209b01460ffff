#include "widgets/Designed_dialog.h"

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
    outer_size_to_fit_ = designed_outer_size;
    resize(designed_outer_size);  // until the frame is known
    return sheet_;
}

void Designed_dialog::Fix_client_size(QSize designed_client_size)
{
    setFixedSize(designed_client_size);
}

void Designed_dialog::showEvent(QShowEvent* event)
{
    // The sheet scrolls once the window is smaller than the controls' extent, whatever
    // size the designed client area had: a taller title bar must not bring scroll bars.
    if (sheet_)
        sheet_->setMinimumSize(Controls_extent(*sheet_));
    QDialog::showEvent(event);
    Fit_outer_size();
}

void Designed_dialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    Fit_outer_size();
}

void Designed_dialog::Fit_outer_size()
{
    // The frame is known only once the window manager has framed the window (never on
    // platforms without frames): tried on every show and move until it has worked once.
    if (!outer_size_to_fit_)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    resize(*outer_size_to_fit_ - frame);
    outer_size_to_fit_.reset();
}

void Designed_dialog::keyPressEvent(QKeyEvent* event)
{
    // The one guard of "Esc does nothing": QDialog turns Esc into reject(), which the close
    // box also goes through (QDialog::closeEvent), so reject() itself must stay Qt's.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
