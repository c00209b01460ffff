// The search dialog on its own: its layout, the Chercher button's enabling, how Enter ends
// (or does not end) a modal run, and the text kept from one run to the next.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Unit_find_a_string.h"
#include "widgets/Place_label.h"

// Exercises the search dialog by itself, partly as a plain object and partly in modal runs. For a
// modal run, Run_modal takes a lambda that types, presses keys and reads state while the dialog is
// up, and returns the dialog's result once something has closed it. Unless Enter is expected to
// accept, the lambda has to close the dialog itself. Typed text goes to whatever widget has the
// focus, so those tests also depend on the edit box having it at the start.
class Tst_find_a_string : public QObject {
    Q_OBJECT

    static void Add_enter_key_rows();

private slots:
    void aScreenReaderNamesTheBoxByItsLabel();
    void placesAndTexts_data();
    void placesAndTexts();
    void windowSettings();
    void wholeLabelTextShows();
    void chercherDisabledAtStart();
    void chercherFollowsTheText_data();
    void chercherFollowsTheText();
    void enterWithTextAccepts_data();
    void enterWithTextAccepts();
    void enterWithEmptyBoxDoesNothing_data();
    void enterWithEmptyBoxDoesNothing();
    void cancellingKeepsTheTextForSuivant();
    void textKeptBetweenUses();
    void keyboardStartsInTheEditBox();
};

// Boxes are x, y, width and height in pixels. On the row, the label ends at 16 + 102 = 118 before
// the edit box at 128, which ends at 128 + 153 = 281 before the button at 292.
void Tst_find_a_string::placesAndTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label_chaine_a_rechercher")
        << "Label_chaine_a_rechercher" << QRect(16, 16, 102, 13) << QString::fromUtf8("Chaine à rechercher :");
    QTest::newRow("Edit_chaine_a_rechercher") << "Edit_chaine_a_rechercher" << QRect(128, 12, 153, 21) << QString();
    QTest::newRow("BitBtn_chercher") << "BitBtn_chercher" << QRect(292, 12, 75, 25) << "Chercher";
}

void Tst_find_a_string::placesAndTexts()
{
    QFETCH(QString, control);
    QFETCH(QRect, box);
    QFETCH(QString, text);
    TForm_rechercher dialog;
    dialog.show();
    // Sizes and positions are final only once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QWidget* widget = nullptr;
    QString shown;
    if (control == "Label_chaine_a_rechercher") {
        widget = dialog.Label_chaine_a_rechercher;
        shown = dialog.Label_chaine_a_rechercher->text();
    } else if (control == "Edit_chaine_a_rechercher") {
        widget = dialog.Edit_chaine_a_rechercher;
        shown = dialog.Edit_chaine_a_rechercher->text();
    } else {
        widget = dialog.BitBtn_chercher;
        shown = dialog.BitBtn_chercher->text();
    }
    QVERIFY(widget->isVisible());
    // Places count from the window's client area, whatever holds the control inside it.
    QCOMPARE(QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size()), box);
    QCOMPARE(shown, text);
    // pixelSize() is -1 for a font set in points, so this also proves that the size is fixed in
    // pixels and does not vary with the screen's resolution.
    QCOMPARE(widget->font().pixelSize(), 11);
}

void Tst_find_a_string::windowSettings()
{
    TForm_rechercher dialog;
    QVERIFY(!dialog.parentWidget());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Rechercher"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    // The window's background has to be the same colour as the button face, whatever the palette
    // in use.
    QCOMPARE(dialog.palette().color(QPalette::Window), dialog.palette().color(QPalette::Button));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
}

void Tst_find_a_string::wholeLabelTextShows()
{
    TForm_rechercher dialog;
    QVERIFY(Label_text_fits(dialog.Label_chaine_a_rechercher));
    // and it stays clear of the edit box to its right
    QVERIFY(dialog.Label_chaine_a_rechercher->geometry().right() < dialog.Edit_chaine_a_rechercher->geometry().left());
}

void Tst_find_a_string::chercherDisabledAtStart()
{
    TForm_rechercher dialog;
    QVERIFY(dialog.Edit_chaine_a_rechercher->text().isEmpty());
    QVERIFY(!dialog.BitBtn_chercher->isEnabled());
}

// The button depends on whether any character remains: "abc" less two leaves "a" and keeps it
// enabled, less three leaves nothing. The blank row shows that the text is not trimmed before the
// test.
void Tst_find_a_string::chercherFollowsTheText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("one character") << "a" << 0 << true;
    QTest::newRow("one typed, one erased") << "a" << 1 << false;
    QTest::newRow("three typed, two erased") << "abc" << 2 << true;
    QTest::newRow("three typed, three erased") << "abc" << 3 << false;
    QTest::newRow("a blank counts") << " " << 0 << true;
}

void Tst_find_a_string::chercherFollowsTheText()
{
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(bool, enabled);
    TForm_rechercher dialog;
    // Starts true so that the rows expecting false fail if the lambda never runs.
    bool was_enabled = true;
    Run_modal(dialog, [&] {
        Type_text(QApplication::focusWidget(), typed);
        for (int i = 0; i < backspaces; ++i)
            Press_key(dialog, Qt::Key_Backspace);
        // Read while the dialog is still up, before closing it could affect the state.
        was_enabled = dialog.BitBtn_chercher->isEnabled();
        dialog.close();
    });
    QCOMPARE(was_enabled, enabled);
}

// The main Return key and the keypad's Enter are different key codes in Qt, and the latter comes
// with the keypad modifier. Both tests of Enter share these rows so that neither key is left out.
// Keys and modifiers travel as int and are cast back on use.
void Tst_find_a_string::Add_enter_key_rows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void Tst_find_a_string::enterWithTextAccepts_data()
{
    Add_enter_key_rows();
}

void Tst_find_a_string::enterWithTextAccepts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TForm_rechercher dialog;
    // Nothing in this lambda closes the dialog: Enter itself has to end the run.
    const int result = Run_modal(dialog, [&] {
        Type_text(QApplication::focusWidget(), "abc");
        Press_key(dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.Edit_chaine_a_rechercher->text(), QString("abc"));
}

void Tst_find_a_string::enterWithEmptyBoxDoesNothing_data()
{
    Add_enter_key_rows();
}

void Tst_find_a_string::enterWithEmptyBoxDoesNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TForm_rechercher dialog;
    bool still_up = false;
    const int result = Run_modal(dialog, [&] {
        Press_key(dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Visible alone would not be enough: being the active modal widget as well shows that the
        // run has not ended.
        still_up = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        // Enter has left the dialog open, so without this the run would not return.
        dialog.close();
    });
    QVERIFY(still_up);
    QCOMPARE(result, int(QDialog::Rejected));  // from the close box, not from Enter
}

void Tst_find_a_string::cancellingKeepsTheTextForSuivant()
{
    TForm_rechercher dialog;
    const int result = Run_modal(dialog, [&] {
        Type_text(QApplication::focusWidget(), "ab");
        dialog.close();  // the close box
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // Cancelling keeps what was typed: Suivant searches for it.
    QCOMPARE(dialog.Edit_chaine_a_rechercher->text(), QString("ab"));
    QVERIFY(dialog.BitBtn_chercher->isEnabled());
}

void Tst_find_a_string::textKeptBetweenUses()
{
    // The same object serves all three runs; the text is kept in its edit box, so a new dialog for
    // each run would start empty.
    TForm_rechercher dialog;
    QCOMPARE(Run_modal(dialog,
                       [&] {
                           Type_text(QApplication::focusWidget(), "xy");
                           Press_key(dialog, Qt::Key_Return);
                       }),
             int(QDialog::Accepted));

    QString text_on_return;
    bool enabled_on_return = false;
    QCOMPARE(Run_modal(dialog,
                       [&] {
                           // Read before any key is pressed, so these are the values the second
                           // run opens with. Return then accepts without any typing, because the
                           // kept text leaves Chercher enabled.
                           text_on_return = dialog.Edit_chaine_a_rechercher->text();
                           enabled_on_return = dialog.BitBtn_chercher->isEnabled();
                           Press_key(dialog, Qt::Key_Return);
                       }),
             int(QDialog::Accepted));
    QCOMPARE(text_on_return, QString("xy"));
    QVERIFY(enabled_on_return);

    // The kept text comes back selected: typing replaces it.
    QCOMPARE(Run_modal(dialog,
                       [&] {
                           Type_text(QApplication::focusWidget(), "z");
                           Press_key(dialog, Qt::Key_Return);
                       }),
             int(QDialog::Accepted));
    // Had "xy" come back unselected, the typed letter would have joined it and given "xyz" or
    // "zxy".
    QCOMPARE(dialog.Edit_chaine_a_rechercher->text(), QString("z"));
}

void Tst_find_a_string::keyboardStartsInTheEditBox()
{
    TForm_rechercher dialog;
    QWidget* first = nullptr;
    QWidget* after_tab = nullptr;
    QWidget* after_two_tabs = nullptr;
    // Follows the focus round the full circle: edit box, button, edit box again. The label is not
    // a stop on the way.
    Run_modal(dialog, [&] {
        first = QApplication::focusWidget();
        Type_text(QApplication::focusWidget(), "a");  // Chercher takes the focus only while enabled
        Press_key(dialog, Qt::Key_Tab);
        after_tab = QApplication::focusWidget();
        Press_key(dialog, Qt::Key_Tab);
        after_two_tabs = QApplication::focusWidget();
        dialog.close();
    });
    // The casts give both sides of QCOMPARE the same pointer type, which it needs to compile.
    QCOMPARE(first, static_cast<QWidget*>(dialog.Edit_chaine_a_rechercher));
    QCOMPARE(after_tab, static_cast<QWidget*>(dialog.BitBtn_chercher));
    QCOMPARE(after_two_tabs, static_cast<QWidget*>(dialog.Edit_chaine_a_rechercher));
}

void Tst_find_a_string::aScreenReaderNamesTheBoxByItsLabel()
{
    TForm_rechercher dialog;
    // The dialog is never shown here: the accessible interface can be asked of a widget that is
    // not on screen.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.Edit_chaine_a_rechercher);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::EditableText);
    // An edit box has no caption of its own, so its name has to come from the label tied to it.
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Chaine à rechercher :"));
    // And the label tells what it labels.
    const auto labelled = box->relations(QAccessible::Label);
    // Checked before front(), which must not be called on an empty list. Exactly one label may
    // claim the box.
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.front().first->object(), dialog.Label_chaine_a_rechercher);
}

QUORVEL_TEST_MAIN(Tst_find_a_string)
#include "tst_find_a_string.moc"
