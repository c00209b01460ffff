/*
 * Turns what the view reports into accessibility events, and answers questions about the shown
 * lines as one text. Answers are worked out afresh from the document, the bar's value and the
 * lines shown, so an offset holds for the current page alone. Kept between calls are the cell the
 * caret stands on and what a reader was last told: the text, the caret's offset and the object for
 * the caret's byte. A page change has to be reported before the caret's move, whose offset counts
 * in the new text.
 */
#include "widgets/Dump_reading.h"

#include <QAccessible>
#include <QScrollBar>

#include <array>
#include <optional>
#include <utility>

#include "document/TDump_document.h"
#include "view/Char_set.h"
#include "view/Hex_text.h"
#include "view/Page_layout.h"
#include "view/Page_text.h"
#include "widgets/Caret_byte_accessible.h"
#include "widgets/Dump_view.h"

namespace {

// Each byte's character in the program's set, as the dump paints it.
const std::array<char16_t, 256>& Characters()
{
    // Built at the first call and kept, since the page's text is built again for each request.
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

}  // namespace

// The view hands itself over while it is still being built, so its reference is stored here and
// none of its methods is called.
Dump_reading::Dump_reading(Dump_view& view, const TDump_document& document, const QScrollBar& scroll_bar)
    : Screen_reader_listening([] { return QAccessible::isActive(); }),
      Notify_screen_reader([](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }),
      view_(view),
      document_(document),
      scroll_bar_(scroll_bar)
{
}

Dump_reading::~Dump_reading()
{
    // Qt's cache would otherwise keep an object that was given a pointer to this view.
    Forget_caret_byte();
}

int Dump_reading::Scroll() const
{
    return scroll_bar_.value();
}

void Dump_reading::Page_changed()
{
    // With no listener the text told is dropped, so the first page change after one comes up is
    // told as a whole text replacing an empty one.
    if (!Screen_reader_listening()) {
        text_told_.clear();
        return;
    }
    const QString text = Text();
    if (text == text_told_)
        return;
    QAccessibleTextUpdateEvent event(&view_, 0, text_told_, text);
    Notify_screen_reader(event);
    text_told_ = text;
}

void Dump_reading::Caret_moved(Move move)
{
    // -1 matches no offset in the text, so the first move told to a new listener does not switch
    // cells below.
    if (!Screen_reader_listening()) {
        caret_offset_told_ = -1;
        return;
    }
    if (!view_.Caret())
        return;
    if (move == Move::By_byte) {
        Tell_byte_moved();
        return;
    }
    if (caret_byte_told_ != 0) {
        // The reader's focus comes back from the caret's byte to the text, whose lines it reads.
        QAccessibleEvent focus(&view_, QAccessible::Focus);
        // Sent while the byte's object still exists, so that the focus has left it before it is
        // deleted.
        Notify_screen_reader(focus);
        Forget_caret_byte();
    }
    // Example: the caret is on the page's first byte and a scroll puts it on the new first byte.
    // The code's offset is the one already told, so the caret goes to the character; at the next
    // scroll the character's offset matches in turn, and it goes back to the code.
    if (Caret_offset() == caret_offset_told_)
        caret_on_character_ = !caret_on_character_;
    caret_offset_told_ = Caret_offset();
    QAccessibleTextCursorEvent event(&view_, caret_offset_told_);
    Notify_screen_reader(event);
}

void Dump_reading::Tell_byte_moved()
{
    // A screen reader says, of a caret moved in a text by a character, that one character,
    // and a synthesiser drops a longer one; it says the name of an object that takes the
    // focus. So the caret's byte becomes such an object, a new one at each move (a reader
    // stays silent for the object it already has).
    QRect rect = view_.Cell_rect(*view_.Caret(), Dump_view::Cell::Code);
    // Cell_rect answers in the view's coordinates, but an accessible object gives its place on the
    // screen.
    rect.moveTopLeft(view_.mapToGlobal(rect.topLeft()));
    // The old object is deleted after the new one has taken the focus, so the reader is not left
    // on an object that is gone.
    const QAccessible::Id old = caret_byte_told_;
    auto* byte = new Caret_byte_accessible(&view_, Caret_byte_said(), rect);
    caret_byte_told_ = QAccessible::registerAccessibleInterface(byte);  // Qt's cache owns it
    QAccessibleEvent event(byte, QAccessible::Focus);
    Notify_screen_reader(event);
    if (old != 0)
        QAccessible::deleteAccessibleInterface(old);
}

void Dump_reading::Byte_replaced(std::int64_t index, std::uint8_t old_byte)
{
    if (!Screen_reader_listening()) {
        text_told_.clear();
        return;
    }
    // A byte outside the lines shown changes nothing in the text, so there is nothing to tell.
    const std::optional<Text_cells> cells = Byte_text_cells(document_, Scroll(), view_.Lines_shown(), index);
    if (!cells)
        return;
    // The document must already hold the new byte: the old one comes from the caller, as it can no
    // longer be read here.
    const std::uint8_t new_byte = document_.Bytes()[index];
    const QString text = Text();
    QAccessibleTextUpdateEvent code(&view_, cells->code, Hex_of(old_byte), Hex_of(new_byte));
    Notify_screen_reader(code);
    QAccessibleTextUpdateEvent character(&view_, cells->character, QChar(Text_character(old_byte, Characters())),
                                         QChar(Text_character(new_byte, Characters())));
    Notify_screen_reader(character);
    // Both changes are told, so the next Page_changed must not tell them again.
    text_told_ = text;
    // A screen reader speaks no text that no typing inserted: the caret, reported again
    // (in its other cell), makes it say the line with its new byte.
    Caret_moved(Move::Other);
}

// The offset last told is kept: if the new file's caret lands on it, Caret_moved still switches
// cells so that the line is spoken.
void Dump_reading::File_replaced()
{
    Forget_caret_byte();
    caret_on_character_ = false;
}

void Dump_reading::Focus_left()
{
    Forget_caret_byte();
}

void Dump_reading::Forget_caret_byte()
{
    // The id is set to 0 before Qt deletes the object, so a call made during the deletion finds no
    // byte told.
    if (caret_byte_told_ != 0)
        QAccessible::deleteAccessibleInterface(std::exchange(caret_byte_told_, 0));
}

QAccessibleInterface* Dump_reading::Caret_byte_told() const
{
    return caret_byte_told_ != 0 ? QAccessible::accessibleInterface(caret_byte_told_) : nullptr;
}

QString Dump_reading::Caret_byte_said() const
{
    const std::optional<std::int64_t> caret = view_.Caret();
    if (!caret)
        return {};
    return QString::fromStdU16String(Byte_phrase(document_.Bytes()[*caret], *caret, Characters()));
}

QString Dump_reading::Text() const
{
    return QString::fromStdU16String(Page_text(document_, Scroll(), view_.Lines_shown(), Characters()));
}

// Gives 0, the start of the text, without a caret or when its byte is not on the lines shown.
int Dump_reading::Caret_offset() const
{
    const std::optional<std::int64_t> caret = view_.Caret();
    if (!caret)
        return 0;
    const std::optional<Text_cells> cells = Byte_text_cells(document_, Scroll(), view_.Lines_shown(), *caret);
    if (!cells)
        return 0;
    return caret_on_character_ ? cells->character : cells->code;
}

void Dump_reading::Set_caret_offset(int offset)
{
    const std::optional<std::int64_t> byte = Byte_at_text_offset(document_, Scroll(), view_.Lines_shown(), offset);
    if (!byte)
        return;
    // An offset counts as the character only when it is exactly the character's; any other that
    // stands for the byte counts as its code. Offset_rect follows the same rule.
    caret_on_character_ = Byte_text_cells(document_, Scroll(), view_.Lines_shown(), *byte)->character == offset;
    view_.Put_caret(*byte);
}

QRect Dump_reading::Offset_rect(int offset) const
{
    const std::optional<std::int64_t> byte = Byte_at_text_offset(document_, Scroll(), view_.Lines_shown(), offset);
    if (!byte)
        return {};
    const bool character = Byte_text_cells(document_, Scroll(), view_.Lines_shown(), *byte)->character == offset;
    return view_.Cell_rect(*byte, character ? Dump_view::Cell::Character : Dump_view::Cell::Code);
}

int Dump_reading::Offset_at(QPoint at) const
{
    // Stays empty, and the answer is -1, when the point is on neither cell of a byte in the text,
    // such as in a gap between columns.
    std::optional<Text_cells> cells;
    bool character = false;
    Page_walk(document_, Scroll(), [&](const Byte_place& place) {
        const bool on_code = place.hex_cell.Contains(at.x(), at.y());
        const bool on_character = place.char_cell.Contains(at.x(), at.y());
        if (on_code || on_character) {
            cells = Byte_text_cells(document_, Scroll(), view_.Lines_shown(), place.index);
            character = on_character;
        }
    });
    if (!cells)
        return -1;
    return character ? cells->character : cells->code;
}
