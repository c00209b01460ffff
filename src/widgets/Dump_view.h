#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "view/Dump_painter.h"

class QAccessibleEvent;
class QScrollBar;
struct TDump_document;

// The dump area, left of the black line: paints the page of the document at the scroll
// bar's position. Clicks and the wheel go on to the window, which edits and scrolls. With
// the keyboard focus (reached by Tab only) a caret marks one byte; the arrows, Page Up,
// Page Down, Home and End move it, scrolling the bar by whole lines to keep it in view, and
// Enter or Space choose its byte. A screen reader reads the shown lines as a text.
class Dump_view : public QWidget {
    Q_OBJECT
public:
    static constexpr int Fully_shown_lines = 23;  // 466 pixels: 23 whole lines and part of one more

    Dump_view(const TDump_document& document, QScrollBar& scroll_bar, const QFont& font, QWidget* parent);
    ~Dump_view() override;

    // Whether a screen reader listens now (asked at each event, never kept: the bridge may
    // come up after start-up), and what sends it an event; both replaceable so that events
    // can be observed where no bridge runs.
    std::function<bool()> Screen_reader_listening;
    std::function<void(QAccessibleEvent&)> Notify_screen_reader;

    // A file was read: from now on Tab reaches the dump, and the caret is gone until
    // File_replaced.
    void File_shown();
    // After every confirmed Open, read or not: the caret goes back to the page's first byte.
    void File_replaced();
    // Byte `index`, which held `old_byte`, was replaced.
    void Byte_replaced(std::int64_t index, std::uint8_t old_byte);

    // The byte the caret marks, none before the dump first has the focus after an Open.
    std::optional<std::int64_t> Caret() const { return caret_; }

    // For a screen reader: the text of the lines shown, built at each call; where the caret
    // stands in it (on its byte's code or character, see Caret_moved); and which byte and
    // which place a text offset stands for.
    QString Accessible_text() const;
    int Caret_offset() const;
    void Set_caret_offset(int offset);
    // What a screen reader says of the caret's byte ("72 r, octet 00000006"), and the object
    // that said it after a move by a byte (none after any other move, or once the focus left).
    QString Caret_byte_said() const;
    QAccessibleInterface* Caret_byte_told() const;
    QRect Text_offset_rect(int offset) const;
    int Text_offset_at(QPoint at) const;

signals:
    // Enter or Space on the caret's byte.
    void Byte_chosen(std::int64_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Lines_shown() const;
    std::int64_t Page_first() const;
    int Page_bytes() const;
    bool Shown_whole(std::int64_t index) const;
    void Move_caret(std::int64_t index);
    void Scroll_bar_moved();
    void Tell_page_changed();
    void Tell_caret_moved();
    void Tell_byte_moved();
    void Forget_caret_byte();

    const TDump_document& document_;
    QScrollBar& scroll_bar_;
    Dump_painter painter_;
    std::optional<std::int64_t> caret_;
    // A screen reader speaks a line only when the caret's offset in the text changes: the
    // caret stands on its byte's code, or on its character when a scroll would otherwise
    // leave the offset where it was.
    bool caret_on_character_ = false;
    int caret_offset_told_ = -1;
    // The caret's byte as an object of its own, told after a move by a byte; 0 when none.
    QAccessible::Id caret_byte_told_ = 0;
    bool byte_move_ = false;  // while a move by a byte is under way
    // The text last told, so that a page change can say what it replaced; kept only while a
    // screen reader listens.
    QString text_told_;
};
