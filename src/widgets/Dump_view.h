#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "view/Dump_painter.h"
#include "widgets/Dump_reading.h"

class QScrollBar;
struct TDump_document;

// The dump area, left of the black line: paints the page of the document at the scroll
// bar's position. Clicks and the wheel go on to the window, which edits and scrolls. With
// the keyboard focus (reached by Tab only) a caret marks one byte; the arrows, Page Up,
// Page Down, Home and End move it, scrolling the bar by whole lines to keep it in view, and
// Enter or Space choose its byte. A screen reader reads the shown lines as a text
// (Dump_reading, which the view tells what changed).
class Dump_view : public QWidget {
    Q_OBJECT
public:
    Dump_view(const TDump_document& document, QScrollBar& scroll_bar, const QFont& font, QWidget* parent);
    ~Dump_view() override;

    // A file was read: from now on Tab reaches the dump, and the caret is gone until
    // File_replaced.
    void File_shown();
    // The document now holds another file: the caret goes back to the page's first byte.
    void File_replaced();
    // Byte `index`, which held `old_byte`, was replaced.
    void Byte_replaced(std::int64_t index, std::uint8_t old_byte);

    // The byte the caret marks, none before the dump first has the focus after an Open.
    std::optional<std::int64_t> Caret() const { return caret_; }

    // Puts the caret on a shown byte, as a screen reader asks: nothing scrolls, nothing is told.
    void Put_caret(std::int64_t index);
    // Where byte `index`'s code or character is painted; empty when the page does not show it.
    enum class Cell { Code, Character };
    QRect Cell_rect(std::int64_t index, Cell cell) const;
    // Every line the dump's height reaches, the last maybe in part.
    int Lines_shown() const;

    // The dump as a screen reader reads it.
    Dump_reading& Reading() { return reading_; }
    const Dump_reading& Reading() const { return reading_; }

signals:
    // Enter or Space on the caret's byte.
    void Byte_chosen(std::int64_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Fully_shown_lines() const;  // the lines it shows whole
    std::int64_t Page_first() const;
    int Page_bytes() const;
    bool Shown_whole(std::int64_t index) const;
    void Move_caret(std::int64_t index);
    void Tell_caret_moved();
    void Scroll_bar_moved();

    const TDump_document& document_;
    QScrollBar& scroll_bar_;
    Dump_painter painter_;
    std::optional<std::int64_t> caret_;
    bool byte_move_ = false;  // while a move by a byte is under way
    Dump_reading reading_;
};
