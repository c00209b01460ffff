/*
 * Paints the page and moves the caret over it. A key gives a target byte, which is clamped to the
 * file and handed to Move_caret. If the page must scroll, Move_caret sets the bar and leaves the
 * rest to Scroll_bar_moved, which the bar's signal calls; if not, it repaints and reports the move
 * itself, so a move is told once. Scrolls from elsewhere take the same signal path, which keeps
 * the caret on a byte shown whole.
 */
#include "widgets/Dump_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "document/TDump_document.h"
#include "view/Page_layout.h"

namespace {

QRect Rect_of(const Page_cell& cell)
{
    // A QRect made from two points includes both, while a cell's right and bottom lie just outside
    // it. A cell from 10 to 20 gives corners 10 and 19, a width of 10.
    return QRect(QPoint(cell.left, cell.top), QPoint(cell.right - 1, cell.bottom - 1));
}

}  // namespace

Dump_view::Dump_view(const TDump_document& document, QScrollBar& scroll_bar, const QFont& font, QWidget* parent)
    : QWidget(parent),
      document_(document),
      scroll_bar_(scroll_bar),
      painter_(font),
      reading_(*this, document, scroll_bar)
{
    setAccessibleName(QStringLiteral("Vidage hexadécimal"));
    connect(&scroll_bar_, &QScrollBar::valueChanged, this, [this] { Scroll_bar_moved(); });
}

// Members go before the QWidget base, so reading_ drops its byte object while the widget still
// stands.
Dump_view::~Dump_view() = default;

int Dump_view::Lines_shown() const
{
    // Rounds up to count a line shown in part. If a line were 16 pixels high, 40 pixels would give
    // 55 / 16 = 3 lines here and 2 in Fully_shown_lines.
    return (height() + Page_geometry::Line_height - 1) / Page_geometry::Line_height;
}

int Dump_view::Fully_shown_lines() const
{
    return height() / Page_geometry::Line_height;
}

std::int64_t Dump_view::Page_first() const
{
    return Page_start(scroll_bar_.value());
}

int Dump_view::Page_bytes() const
{
    return Page_byte_count(document_, scroll_bar_.value());
}

bool Dump_view::Shown_whole(std::int64_t index) const
{
    const std::int64_t first = Page_first();
    // The file may end before the page does, or the window may be too low for the whole page: the
    // smaller count decides. On an empty page no index passes.
    const int bytes = std::min(Page_bytes(), Fully_shown_lines() * Page_geometry::Bytes_per_line);
    return first <= index && index < first + bytes;
}

void Dump_view::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    painter_.Paint(canvas, document_, scroll_bar_.value());
    // The caret is kept without the focus, but not drawn.
    if (!hasFocus() || !caret_)
        return;
    Page_walk(document_, scroll_bar_.value(), [&](const Byte_place& place) {
        if (place.index != *caret_)
            return;
        canvas.setPen(QPen(Qt::black, 0));
        canvas.setBrush(Qt::NoBrush);
        // A stroked rectangle covers one pixel more than its size each way.
        canvas.drawRect(Rect_of(place.hex_cell).adjusted(0, 0, -1, -1));
        canvas.drawRect(Rect_of(place.char_cell).adjusted(0, 0, -1, -1));
    });
}

void Dump_view::keyPressEvent(QKeyEvent* event)
{
    if (!caret_) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::int64_t line = Page_geometry::Bytes_per_line;
    std::int64_t to = *caret_;
    switch (event->key()) {
    case Qt::Key_Left:
        to -= 1;
        break;
    case Qt::Key_Right:
        to += 1;
        break;
    case Qt::Key_Up:
        to -= line;
        break;
    case Qt::Key_Down:
        to += line;
        break;
    case Qt::Key_PageUp:
        // The bar's own page step, so the caret goes as far as a page scroll does.
        to -= scroll_bar_.pageStep();
        break;
    case Qt::Key_PageDown:
        to += scroll_bar_.pageStep();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = document_.File_size - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit Byte_chosen(*caret_);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // In a file of 100 bytes, a target of 111 becomes 99. For an empty file the inner max keeps
    // the upper bound at 0, as clamp needs bounds in order.
    to = std::clamp<std::int64_t>(to, 0, std::max(0, document_.File_size - 1));
    if (to == *caret_)
        return;
    // A move by a byte says that byte; one by a line or a page says the line.
    const int key = event->key();
    // A member and not an argument, because a move that scrolls comes back through the bar's
    // signal, which carries no such word. It is cleared after the move, or a later scroll would be
    // told as a move by a byte.
    byte_move_ = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    Move_caret(to);
    byte_move_ = false;
}

void Dump_view::Move_caret(std::int64_t index)
{
    // Set before the bar moves, so that Scroll_bar_moved finds the caret on the new page and
    // leaves it there.
    caret_ = index;
    // The page scrolls by whole lines, just enough to show the caret's line.
    const std::int64_t line = Page_geometry::Bytes_per_line;
    const std::int64_t first = Page_first();
    std::optional<std::int64_t> scroll_to;
    // Going up, the caret's line becomes the first; going down, the last shown whole. With 16
    // bytes a line, 20 whole lines and a page starting at 0, byte 325 gives 320 - 19 * 16 = 16.
    if (index < first)
        scroll_to = Page_start(index);
    else if (index >= first + Fully_shown_lines() * line)
        scroll_to = Page_start(index) - (Fully_shown_lines() - 1) * line;
    // A bar set to the value it has sends no signal, and the move would be neither painted nor
    // told.
    if (scroll_to && *scroll_to != scroll_bar_.value()) {
        scroll_bar_.setValue(static_cast<int>(*scroll_to));  // Scroll_bar_moved tells the rest
        return;
    }
    update();
    Tell_caret_moved();
}

void Dump_view::Scroll_bar_moved()
{
    // The caret stays on its byte while that is shown, else goes to the page's first byte.
    if ((caret_ || hasFocus()) && !(caret_ && Shown_whole(*caret_))) {
        // Cleared first, so that a page without bytes leaves no caret.
        caret_.reset();
        if (Page_bytes() > 0)
            caret_ = Page_first();
    }
    update();
    // The page goes first: the caret's offset counts in the text the reader has just been given.
    reading_.Page_changed();
    Tell_caret_moved();
}

void Dump_view::File_shown()
{
    // Like the scroll bar, reached once there is a file to read; by Tab only, so that a
    // click edits a byte but leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    caret_.reset();
}

void Dump_view::File_replaced()
{
    // Before the page is told, so that no object for a byte of the former file remains.
    reading_.File_replaced();
    caret_.reset();
    if (hasFocus() && Page_bytes() > 0)
        caret_ = Page_first();
    update();
    reading_.Page_changed();
    Tell_caret_moved();
}

void Dump_view::Byte_replaced(std::int64_t index, std::uint8_t old_byte)
{
    update();
    reading_.Byte_replaced(index, old_byte);
}

void Dump_view::Tell_caret_moved()
{
    reading_.Caret_moved(byte_move_ ? Dump_reading::Move::By_byte : Dump_reading::Move::Other);
}

void Dump_view::focusInEvent(QFocusEvent* event)
{
    // A caret left from an earlier focus stays on its byte.
    if (!caret_ && Page_bytes() > 0)
        caret_ = Page_first();
    update();
    QWidget::focusInEvent(event);
}

void Dump_view::focusOutEvent(QFocusEvent* event)
{
    // Drops the byte's object but not the caret, which is there again when the focus returns.
    reading_.Focus_left();
    update();
    QWidget::focusOutEvent(event);
}

void Dump_view::Put_caret(std::int64_t index)
{
    caret_ = index;
    update();
}

QRect Dump_view::Cell_rect(std::int64_t index, Cell cell) const
{
    QRect rect;
    Page_walk(document_, scroll_bar_.value(), [&](const Byte_place& place) {
        if (place.index == index)
            rect = Rect_of(cell == Cell::Character ? place.char_cell : place.hex_cell);
    });
    return rect;
}
