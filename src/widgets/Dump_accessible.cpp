#include "widgets/Dump_accessible.h"

#include "widgets/Dump_view.h"

Dump_accessible::Dump_accessible(Dump_view* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

Dump_view* Dump_accessible::View() const
{
    return static_cast<Dump_view*>(widget());
}

void* Dump_accessible::interface_cast(QAccessible::InterfaceType type)
{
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

QString Dump_accessible::text(int start_offset, int end_offset) const
{
    const QString whole = View()->Accessible_text();
    if (end_offset == -1 || end_offset > whole.size())
        end_offset = static_cast<int>(whole.size());
    if (start_offset < 0 || start_offset >= end_offset)
        return {};
    return whole.mid(start_offset, end_offset - start_offset);
}

int Dump_accessible::characterCount() const
{
    return static_cast<int>(View()->Accessible_text().size());
}

int Dump_accessible::cursorPosition() const
{
    return View()->Caret_offset();
}

void Dump_accessible::setCursorPosition(int position)
{
    View()->Set_caret_offset(position);
}

QRect Dump_accessible::characterRect(int offset) const
{
    const QRect rect = View()->Text_offset_rect(offset);
    if (rect.isNull())
        return {};
    return QRect(View()->mapToGlobal(rect.topLeft()), rect.size());
}

int Dump_accessible::offsetAtPoint(const QPoint& point) const
{
    return View()->Text_offset_at(View()->mapFromGlobal(point));
}

void Dump_accessible::scrollToSubstring(int, int) {}

QString Dump_accessible::attributes(int, int* start_offset, int* end_offset) const
{
    *start_offset = 0;
    *end_offset = characterCount();
    return {};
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
    if (class_name == QLatin1String("Dump_view") && object && object->isWidgetType())
        return new Dump_accessible(static_cast<Dump_view*>(object));  // Qt's accessibility cache owns it
    return nullptr;
}
