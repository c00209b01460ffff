#pragma once

#include <QAccessible>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class Dump_view;
class QAccessibleEvent;
class QScrollBar;
struct TDump_document;

// The dump as a screen reader reads it (the lines shown as one text, Page_text) and what it
// has been told of it. The view tells it what changed (the page, the caret, a byte); it tells
// the screen reader, and answers Dump_accessible's questions. It lives as long as the view,
// as events go out before any reader asked for the view's interface, which Qt makes and drops
// at will.
class Dump_reading {
public:
    Dump_reading(Dump_view& view, const TDump_document& document, const QScrollBar& scroll_bar);
    ~Dump_reading();
    Dump_reading(const Dump_reading&) = delete;
    Dump_reading& operator=(const Dump_reading&) = delete;

    // Whether a screen reader listens now (asked at each event, never kept: the bridge may
    // come up after start-up), and what sends it an event; both replaceable so that events
    // can be observed where no bridge runs.
    std::function<bool()> Screen_reader_listening;
    std::function<void(QAccessibleEvent&)> Notify_screen_reader;

    // Told by the view.
    enum class Move { By_byte, Other };
    void Page_changed();
    void Caret_moved(Move move);
    void Byte_replaced(std::int64_t index, std::uint8_t old_byte);
    // Another file, or none read: the caret's place in the text starts again on a code.
    void File_replaced();
    void Focus_left();

    // Asked by Dump_accessible: the text of the lines shown, built at each call; where the
    // caret stands in it (on its byte's code or character, see Caret_moved); which byte and
    // which place an offset stands for, in the view's coordinates.
    QString Text() const;
    int Caret_offset() const;
    void Set_caret_offset(int offset);
    QRect Offset_rect(int offset) const;
    int Offset_at(QPoint at) const;
    // What is said of the caret's byte ("72 r, octet 00000006"), and the object that said it
    // after a move by a byte (none after any other move, or once the focus left).
    QString Caret_byte_said() const;
    QAccessibleInterface* Caret_byte_told() const;

private:
    int Scroll() const;
    void Tell_byte_moved();
    void Forget_caret_byte();

    Dump_view& view_;
    const TDump_document& document_;
    const QScrollBar& scroll_bar_;
    // A screen reader speaks a line only when the caret's offset in the text changes: the
    // caret stands on its byte's code, or on its character when a scroll would otherwise
    // leave the offset where it was.
    bool caret_on_character_ = false;
    int caret_offset_told_ = -1;
    // The caret's byte as an object of its own, told after a move by a byte; 0 when none.
    QAccessible::Id caret_byte_told_ = 0;
    // The text last told, so that a page change can say what it replaced; kept only while a
    // screen reader listens.
    QString text_told_;
};
