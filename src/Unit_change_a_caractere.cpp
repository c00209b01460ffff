#include "Unit_change_a_caractere.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Scrolling_sheet.h"
#include "widgets/Window_look.h"

namespace {
// The controls' area as designed; the window scrolls it when made smaller.
constexpr QSize Design_area{262, 61};
}  // namespace

TForm_change_a_char::TForm_change_a_char(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Changer un caractère"));
    Give_window_look(*this);

    QWidget* area = Add_scrolling_sheet(*this, Design_area);

    Edit_change = new QLineEdit(QStringLiteral("Edit_change"), area);
    Edit_change->setGeometry(24, 24, 65, 21);
    Button_change = new QPushButton(QStringLiteral("&Changer"), area);
    Button_change->setGeometry(152, 24, 91, 25);
    // Not a default button: Enter in the edit box must press nothing.
    Button_change->setAutoDefault(false);
    Button_change->setDefault(false);
    setTabOrder(Edit_change, Button_change);

    connect(Edit_change, &QLineEdit::textChanged, this, [this] { Edit_changeChange(); });
    connect(Button_change, &QPushButton::clicked, this, [this] { Button_changeClick(); });

    resize(Designed_outer_size);
    move(Designed_position);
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

void TForm_change_a_char::reject() {}

void TForm_change_a_char::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    outer_size_.Settle(*this);
    FormActivate();
}

void TForm_change_a_char::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    outer_size_.Settle(*this);
}

void TForm_change_a_char::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();  // no Cancel: Esc does nothing
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter reaches here from the edit box (nothing) or from the focused button (press it).
        if (focusWidget() == Button_change && Button_change->isEnabled())
            Button_change->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TForm_change_a_char::closeEvent(QCloseEvent* event)
{
    done(QDialog::Rejected);
    event->accept();
}
