#include "Unit_change_a_caractere.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "view/Char_set.h"
#include "view/Hex_text.h"

TForm_change_a_char::TForm_change_a_char(QWidget* parent)
    : Designed_dialog(parent,
                      Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint,
                      QStringLiteral("Changer un caractère"), Designed_position)
{
    QWidget* sheet = Add_scrolling_sheet(Designed_outer_size);

    Edit_change = new QLineEdit(QStringLiteral("Edit_change"), sheet);
    Edit_change->setGeometry(24, 24, 65, 21);
    // The box has no label: a screen reader names it by the dialog's caption.
    Edit_change->setAccessibleName(windowTitle());
    Button_change = new QPushButton(QStringLiteral("&Changer"), sheet);
    Button_change->setGeometry(152, 24, 91, 25);
    // Not a default button: Enter in the edit box must press nothing.
    Button_change->setAutoDefault(false);
    Button_change->setDefault(false);
    setTabOrder(Edit_change, Button_change);

    connect(Edit_change, &QLineEdit::textChanged, this, [this] { Edit_changeChange(); });
    connect(Button_change, &QPushButton::clicked, this, [this] { Button_changeClick(); });
}

void TForm_change_a_char::Describe_byte(std::int64_t offset, std::uint8_t code)
{
    QString description = QStringLiteral("Octet %1, code %2")
                              .arg(QString::fromStdString(DwordToHex(static_cast<std::uint32_t>(offset))),
                                   QString::fromStdString(ByteToHex(code)));
    // A control code or a blank has no character to say.
    const QChar character = Char_set::Byte_to_char(code);
    if (character.isPrint() && !character.isSpace())
        description += QStringLiteral(", caractère ") + character;
    Edit_change->setAccessibleDescription(description);
}

void TForm_change_a_char::FormActivate()
{
    // The user must change the text before the button can be pressed.
    Button_change->setEnabled(false);
    Edit_change->setFocus();
    Edit_change->selectAll();
}

void TForm_change_a_char::Edit_changeChange()
{
    Button_change->setEnabled(true);
}

void TForm_change_a_char::Button_changeClick()
{
    accept();
}

void TForm_change_a_char::showEvent(QShowEvent* event)
{
    Designed_dialog::showEvent(event);
    FormActivate();
}

void TForm_change_a_char::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter reaches here from the edit box (nothing) or from the focused button (press it).
        if (focusWidget() == Button_change && Button_change->isEnabled())
            Button_change->click();
        event->accept();
        return;
    default:
        Designed_dialog::keyPressEvent(event);
    }
}
