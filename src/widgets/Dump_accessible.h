#pragma once

#include <QAccessibleWidget>

class Dump_reading;
class Dump_view;

// What a screen reader gets from the dump: a read-only, multi-line text (the lines shown)
// with a caret on the caret's byte, described by what is said of that byte. After a move by
// a byte, that byte is its one child (see Dump_reading::Caret_byte_told). Every answer comes
// from the view's Dump_reading; the text is built only when a client asks for it.
class Dump_accessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit Dump_accessible(Dump_view* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QString text(int start_offset, int end_offset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start_index, int end_index) override;
    QString attributes(int offset, int* start_offset, int* end_offset) const override;

    // The character, word, line... before, at or after an offset, as Text_units cuts the
    // page's text; an answer at every offset.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                             int* end_offset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                         int* end_offset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                            int* end_offset) const override;

    // The text is never selected: these keep no selection, although the state says the text
    // is selectable, as Qt's own read-only text box says, which screen readers read best.
    void selection(int selection_index, int* start_offset, int* end_offset) const override;
    int selectionCount() const override;
    void addSelection(int start_offset, int end_offset) override;
    void removeSelection(int selection_index) override;
    void setSelection(int selection_index, int start_offset, int end_offset) override;

    // Installed with QAccessible::installFactory before any window is shown.
    static QAccessibleInterface* Factory(const QString& class_name, QObject* object);

private:
    Dump_view* View() const;
    const Dump_reading& Reading() const;
};
