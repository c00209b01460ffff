/*
 * Presents the dump to screen readers as read-only text with at most one child, the caret's byte.
 * Text, caret and places are asked of the view's Dump_reading at each call; nothing is stored
 * here. Offsets count UTF-16 units of that text, and points are converted between the view's and
 * the screen's coordinates on the way. The before, at and after queries share Piece and differ
 * only in the Text_units function they pass. Factory is where the object for a view is made.
 */
#include "widgets/Dump_accessible.h"

#include "view/Text_units.h"
#include "widgets/Dump_view.h"

namespace {

// NoBoundary leaves the switch for Whole, so a request without a boundary gets the whole text.
Text_unit Unit_of(QAccessible::TextBoundaryType boundary_type)
{
    switch (boundary_type) {
    case QAccessible::CharBoundary:
        return Text_unit::Character;
    case QAccessible::WordBoundary:
        return Text_unit::Word;
    case QAccessible::SentenceBoundary:
        return Text_unit::Sentence;
    case QAccessible::ParagraphBoundary:
        return Text_unit::Paragraph;
    case QAccessible::LineBoundary:
        return Text_unit::Line;
    case QAccessible::NoBoundary:
        break;
    }
    return Text_unit::Whole;
}

// The piece `find` gives of the page's text, its bounds in `start_offset` and `end_offset`.
QString Piece(const QString& text, Text_span (*find)(std::u16string_view, int, Text_unit), int offset,
              QAccessible::TextBoundaryType boundary_type, int* start_offset, int* end_offset)
{
    // QString holds UTF-16, so the view reads its buffer without a copy and the span's positions
    // serve directly in mid(); `text` must outlive the view.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    const Text_span span = find(view, offset, Unit_of(boundary_type));
    *start_offset = span.start;
    *end_offset = span.end;
    return text.mid(span.start, span.end - span.start);
}

}  // namespace

Dump_accessible::Dump_accessible(Dump_view* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

Dump_view* Dump_accessible::View() const
{
    return static_cast<Dump_view*>(widget());
}

const Dump_reading& Dump_accessible::Reading() const
{
    return View()->Reading();
}

void* Dump_accessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast picks the text interface's own base subobject; plain `this` returned as void* could
    // be a different address.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State Dump_accessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString Dump_accessible::text(QAccessible::Text kind) const
{
    // Said when the dump takes the focus and on a reader's "where am I".
    if (kind == QAccessible::Description)
        return Reading().Caret_byte_said();
    return QAccessibleWidget::text(kind);
}

int Dump_accessible::childCount() const
{
    // childCount, child and indexOfChild all go by this one pointer, so they agree on whether the
    // byte is a child.
    return Reading().Caret_byte_told() ? 1 : 0;
}

QAccessibleInterface* Dump_accessible::child(int index) const
{
    return index == 0 ? Reading().Caret_byte_told() : nullptr;
}

int Dump_accessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Without the null test, a null `child` would match an absent byte and be given index 0.
    return child && child == Reading().Caret_byte_told() ? 0 : -1;
}

QString Dump_accessible::text(int start_offset, int end_offset) const
{
    const QString whole = Reading().Text();
    // In a text of 76 characters, (74, -1) becomes [74, 76) and gives the last two; an empty or
    // reversed range gives an empty string.
    if (end_offset == -1 || end_offset > whole.size())
        end_offset = static_cast<int>(whole.size());
    if (start_offset < 0 || start_offset >= end_offset)
        return {};
    return whole.mid(start_offset, end_offset - start_offset);
}

int Dump_accessible::characterCount() const
{
    return static_cast<int>(Reading().Text().size());
}

int Dump_accessible::cursorPosition() const
{
    return Reading().Caret_offset();
}

void Dump_accessible::setCursorPosition(int position)
{
    // Goes through the view because Reading() here returns a const reference.
    View()->Reading().Set_caret_offset(position);
}

QRect Dump_accessible::characterRect(int offset) const
{
    const QRect rect = Reading().Offset_rect(offset);
    // A null rectangle is passed on as null; mapping it would give it a screen position like a
    // real one.
    if (rect.isNull())
        return {};
    return QRect(View()->mapToGlobal(rect.topLeft()), rect.size());
}

int Dump_accessible::offsetAtPoint(const QPoint& point) const
{
    return Reading().Offset_at(View()->mapFromGlobal(point));
}

void Dump_accessible::scrollToSubstring(int, int) {}

QString Dump_accessible::attributes(int, int* start_offset, int* end_offset) const
{
    *start_offset = 0;
    *end_offset = characterCount();
    return {};
}

QString Dump_accessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                                          int* end_offset) const
{
    return Piece(Reading().Text(), Unit_before, offset, boundary_type, start_offset, end_offset);
}

QString Dump_accessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                                      int* end_offset) const
{
    return Piece(Reading().Text(), Unit_at, offset, boundary_type, start_offset, end_offset);
}

QString Dump_accessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                                         int* end_offset) const
{
    return Piece(Reading().Text(), Unit_after, offset, boundary_type, start_offset, end_offset);
}

void Dump_accessible::selection(int, int* start_offset, int* end_offset) const
{
    *start_offset = 0;
    *end_offset = 0;
}

int Dump_accessible::selectionCount() const
{
    return 0;
}

void Dump_accessible::addSelection(int, int) {}
void Dump_accessible::removeSelection(int) {}
void Dump_accessible::setSelection(int, int, int) {}

QAccessibleInterface* Dump_accessible::Factory(const QString& class_name, QObject* object)
{
    // The name test picks out the view before the cast; null for other objects leaves them to Qt's
    // other factories.
    if (class_name == QLatin1String("Dump_view") && object && object->isWidgetType())
        return new Dump_accessible(static_cast<Dump_view*>(object));  // Qt's accessibility cache owns it
    return nullptr;
}
