#include "widgets/Dump_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <utility>

#include "document/TDump_document.h"
#include "view/Char_set.h"
#include "view/Hex_text.h"
#include "view/Page_layout.h"
#include "view/Page_text.h"
#include "widgets/Caret_byte_accessible.h"

namespace {

// Each byte's character in the program's set, as the dump paints it.
const std::array<char16_t, 256>& Characters()
{
    static const std::array<char16_t, 256> characters = [] {
        std::array<char16_t, 256> table{};
        for (int code = 0; code < 256; ++code)
            table[static_cast<std::size_t>(code)] = Char_set::Byte_to_char(static_cast<std::uint8_t>(code)).unicode();
        return table;
    }();
    return characters;
}

QString Hex_of(std::uint8_t byte)
{
    return QString::fromStdString(ByteToHex(byte));
}

QRect Rect_of(const Page_cell& cell)
{
    return QRect(QPoint(cell.left, cell.top), QPoint(cell.right - 1, cell.bottom - 1));
}

}  // namespace

Dump_view::Dump_view(const TDump_document& document, QScrollBar& scroll_bar, const QFont& font, QWidget* parent)
    : QWidget(parent),
      Screen_reader_listening([] { return QAccessible::isActive(); }),
      Notify_screen_reader([](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }),
      document_(document),
      scroll_bar_(scroll_bar),
      painter_(font)
{
    setAccessibleName(QStringLiteral("Vidage hexadécimal"));
    connect(&scroll_bar_, &QScrollBar::valueChanged, this, [this] { Scroll_bar_moved(); });
}

Dump_view::~Dump_view()
{
    Forget_caret_byte();
}

int Dump_view::Lines_shown() const
{
    return (height() + Page_geometry::Line_height - 1) / Page_geometry::Line_height;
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
    const int bytes = std::min(Page_bytes(), Fully_shown_lines * Page_geometry::Bytes_per_line);
    return first <= index && index < first + bytes;
}

void Dump_view::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    painter_.Paint(canvas, document_, scroll_bar_.value());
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
    to = std::clamp<std::int64_t>(to, 0, std::max(0, document_.File_size - 1));
    if (to == *caret_)
        return;
    // A move by a byte says that byte; one by a line or a page says the line.
    const int key = event->key();
    byte_move_ = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    Move_caret(to);
    byte_move_ = false;
}

void Dump_view::Tell_byte_moved()
{
    // A screen reader says, of a caret moved in a text by a character, that one character,
    // and a synthesiser drops a longer one; it says the name of an object that takes the
    // focus. So the caret's byte becomes such an object, a new one at each move (a reader
    // stays silent for the object it already has).
    const std::optional<Text_cells> cells = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), *caret_);
    QRect rect = cells ? Text_offset_rect(cells->code) : QRect();
    rect.moveTopLeft(mapToGlobal(rect.topLeft()));
    const QAccessible::Id old = caret_byte_told_;
    auto* byte = new Caret_byte_accessible(this, Caret_byte_said(), rect);
    caret_byte_told_ = QAccessible::registerAccessibleInterface(byte);  // Qt's cache owns it
    QAccessibleEvent event(byte, QAccessible::Focus);
    Notify_screen_reader(event);
    if (old != 0)
        QAccessible::deleteAccessibleInterface(old);
}

void Dump_view::Forget_caret_byte()
{
    if (caret_byte_told_ != 0)
        QAccessible::deleteAccessibleInterface(std::exchange(caret_byte_told_, 0));
}

QAccessibleInterface* Dump_view::Caret_byte_told() const
{
    return caret_byte_told_ != 0 ? QAccessible::accessibleInterface(caret_byte_told_) : nullptr;
}

QString Dump_view::Caret_byte_said() const
{
    if (!caret_)
        return {};
    return QString::fromStdU16String(Byte_phrase(document_.Bytes()[*caret_], *caret_, Characters()));
}

void Dump_view::Move_caret(std::int64_t index)
{
    caret_ = index;
    // The page scrolls by whole lines, just enough to show the caret's line.
    const std::int64_t line = Page_geometry::Bytes_per_line;
    const std::int64_t first = Page_first();
    std::optional<std::int64_t> scroll_to;
    if (index < first)
        scroll_to = Page_start(index);
    else if (index >= first + Fully_shown_lines * line)
        scroll_to = Page_start(index) - (Fully_shown_lines - 1) * line;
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
        caret_.reset();
        if (Page_bytes() > 0)
            caret_ = Page_first();
    }
    update();
    Tell_page_changed();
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
    Forget_caret_byte();
    caret_.reset();
    caret_on_character_ = false;
    if (hasFocus() && Page_bytes() > 0)
        caret_ = Page_first();
    update();
    Tell_page_changed();
    Tell_caret_moved();
}

void Dump_view::Byte_replaced(std::int64_t index, std::uint8_t old_byte)
{
    update();
    if (!Screen_reader_listening()) {
        text_told_.clear();
        return;
    }
    const std::optional<Text_cells> cells = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), index);
    if (!cells)
        return;
    const std::uint8_t new_byte = document_.Bytes()[index];
    const QString text = Accessible_text();
    QAccessibleTextUpdateEvent code(this, cells->code, Hex_of(old_byte), Hex_of(new_byte));
    Notify_screen_reader(code);
    QAccessibleTextUpdateEvent character(this, cells->character, QChar(Text_character(old_byte, Characters())),
                                         QChar(Text_character(new_byte, Characters())));
    Notify_screen_reader(character);
    text_told_ = text;
    // A screen reader speaks no text that no typing inserted: the caret, reported again
    // (in its other cell), makes it say the line with its new byte.
    Tell_caret_moved();
}

void Dump_view::Tell_page_changed()
{
    if (!Screen_reader_listening()) {
        text_told_.clear();
        return;
    }
    const QString text = Accessible_text();
    if (text == text_told_)
        return;
    QAccessibleTextUpdateEvent event(this, 0, text_told_, text);
    Notify_screen_reader(event);
    text_told_ = text;
}

void Dump_view::Tell_caret_moved()
{
    if (!Screen_reader_listening()) {
        caret_offset_told_ = -1;
        return;
    }
    if (!caret_)
        return;
    if (byte_move_) {
        Tell_byte_moved();
        return;
    }
    if (caret_byte_told_ != 0) {
        // The reader's focus comes back from the caret's byte to the text, whose lines it reads.
        QAccessibleEvent focus(this, QAccessible::Focus);
        Notify_screen_reader(focus);
        Forget_caret_byte();
    }
    if (Caret_offset() == caret_offset_told_)
        caret_on_character_ = !caret_on_character_;
    caret_offset_told_ = Caret_offset();
    QAccessibleTextCursorEvent event(this, caret_offset_told_);
    Notify_screen_reader(event);
}

void Dump_view::focusInEvent(QFocusEvent* event)
{
    if (!caret_ && Page_bytes() > 0)
        caret_ = Page_first();
    update();
    QWidget::focusInEvent(event);
}

void Dump_view::focusOutEvent(QFocusEvent* event)
{
    Forget_caret_byte();
    update();
    QWidget::focusOutEvent(event);
}

QString Dump_view::Accessible_text() const
{
    const std::u16string text = Page_text(document_, scroll_bar_.value(), Lines_shown(), Characters());
    return QString::fromStdU16String(text);
}

int Dump_view::Caret_offset() const
{
    if (!caret_)
        return 0;
    const std::optional<Text_cells> cells = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), *caret_);
    if (!cells)
        return 0;
    return caret_on_character_ ? cells->character : cells->code;
}

void Dump_view::Set_caret_offset(int offset)
{
    const std::optional<std::int64_t> byte = Byte_at_text_offset(document_, scroll_bar_.value(), Lines_shown(), offset);
    if (!byte)
        return;
    caret_ = *byte;
    caret_on_character_ = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), *byte)->character == offset;
    update();
}

QRect Dump_view::Text_offset_rect(int offset) const
{
    const std::optional<std::int64_t> byte = Byte_at_text_offset(document_, scroll_bar_.value(), Lines_shown(), offset);
    if (!byte)
        return {};
    const bool character = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), *byte)->character == offset;
    QRect rect;
    Page_walk(document_, scroll_bar_.value(), [&](const Byte_place& place) {
        if (place.index == *byte)
            rect = Rect_of(character ? place.char_cell : place.hex_cell);
    });
    return rect;
}

int Dump_view::Text_offset_at(QPoint at) const
{
    std::optional<Text_cells> cells;
    bool character = false;
    Page_walk(document_, scroll_bar_.value(), [&](const Byte_place& place) {
        const bool on_code = place.hex_cell.Contains(at.x(), at.y());
        const bool on_character = place.char_cell.Contains(at.x(), at.y());
        if (on_code || on_character) {
            cells = Byte_text_cells(document_, scroll_bar_.value(), Lines_shown(), place.index);
            character = on_character;
        }
    });
    if (!cells)
        return -1;
    return character ? cells->character : cells->code;
}
