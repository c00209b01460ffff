#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

// The caret's byte as a screen reader's object of its own, the dump's child: named by what is
// said of the byte, it takes the reader's focus after a move by a byte. A snapshot: a new
// one is made at each such move.
class Caret_byte_accessible : public QAccessibleInterface {
public:
    Caret_byte_accessible(QWidget* dump, QString said, QRect screen_rect);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<QWidget> dump_;
    QString said_;
    QRect screen_rect_;
};
