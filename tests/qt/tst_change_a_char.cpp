// Byte editing by click: the change-a-character dialog, the click handler, and saving the
// changed bytes through the save dialog.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Unit_change_a_caractere.h"
#include "program/Error_report.h"

namespace {

constexpr QPoint Code_of_byte_0(65, 5);
constexpr QPoint Character_of_byte_0(505, 5);

}  // namespace

// Most tests follow one pattern: open a small file through the real open dialog, queue steps in a
// Modal_script, click the main window, then check the bytes, the buttons and the beeps. Steps are
// queued before the click because the dialog has come and gone by the time the checks after it
// run. A QVERIFY that fails inside a step leaves that step alone, not the test; a dialog it leaves
// open then goes to the next step, or is closed and listed by Unexpected().
class Tst_change_a_char : public QObject {
    Q_OBJECT

private slots:
    void aScreenReaderNamesTheBoxByTheDialogsCaption();
    void aScreenReaderHearsWhichByteTheBoxChanges_data();
    void aScreenReaderHearsWhichByteTheBoxChanges();
    void theBytesDescriptionIsNeverDrawn();
    void dialogIsAsDesigned();
    void tabGoesRoundTheBoxAndTheButtonOnly();
    void buttonIsDisabledOnEveryShowUntilTheTextChanges();
    void enterInTheBoxDoesNothing();
    void enterOrSpaceOnTheFocusedButtonPressesIt_data();
    void enterOrSpaceOnTheFocusedButtonPressesIt();
    void clickingACodeOrACharacterReplacesTheByte_data();
    void clickingACodeOrACharacterReplacesTheByte();
    void onlyTheFirstCharacterTypedIsStored();
    void aLongPastedTextGivesItsFirstCharacter();
    void closingWithoutOkLeavesTheByte();
    void anUnusableTextLeavesTheByteAndBeeps_data();
    void anUnusableTextLeavesTheByteAndBeeps();
    void byteZeroShowsAnEmptyBox();
    void clicksThatHitNoCellDoNothing_data();
    void clicksThatHitNoCellDoNothing();
    void clicksBeforeAnyFileBeep_data();
    void clicksBeforeAnyFileBeep();
    void aDoubleClickIsOneClick();
    void clicksFollowTheScrolledPage();
    void waitCursorDuringTheClickArrowInTheDialog();
    void saveWritesTheChangedBytes();
    void saveOverTheOpenedFile();
    void saveCancelledWritesNothing();
    void saveBeforeAnyChangeBeeps();
    void saveFailureGoesToTheErrorReport();
};

// Looks at the dialog by itself, with no file opened and no main window.
void Tst_change_a_char::dialogIsAsDesigned()
{
    TForm_change_a_char dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Changer un caractère"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    QCOMPARE(dialog.Edit_change->geometry(), QRect(24, 24, 65, 21));
    QCOMPARE(dialog.Button_change->geometry(), QRect(152, 24, 91, 25));
    // geometry() counts from the parent widget, while mapTo() gives the place in the dialog; equal
    // values show that no container shifts the box.
    QCOMPARE(dialog.Edit_change->mapTo(&dialog, QPoint()), QPoint(24, 24));
    QCOMPARE(dialog.Button_change->text(), QStringLiteral("&Changer"));
    // In a QDialog, Enter typed in a line edit presses a default or auto-default button. Both
    // settings must be off for enterInTheBoxDoesNothing() to hold.
    QVERIFY(!dialog.Button_change->isDefault());
    QVERIFY(!dialog.Button_change->autoDefault());
    // Tab order: the box, then the button.
    QWidget* after_box = dialog.Edit_change->nextInFocusChain();
    // The focus chain also links widgets that Tab does not stop at, so these are passed over until
    // one accepts Tab.
    while (!(after_box->focusPolicy() & Qt::TabFocus))
        after_box = after_box->nextInFocusChain();
    QCOMPARE(after_box, dialog.Button_change);
    QCOMPARE(dialog.focusWidget(), dialog.Edit_change);
}

// The window has to be active first, since QApplication::focusWidget() is null while no window of
// the program has the focus.
void Tst_change_a_char::tabGoesRoundTheBoxAndTheButtonOnly()
{
    TForm_change_a_char dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The button starts disabled: Tab keeps the focus in the box, so typing still lands there.
    QTest::keyClick(dialog.Edit_change, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.Edit_change);
    // Typed into whatever has the focus rather than into the box by name, so the letter reaches
    // the box only if Tab really left the focus there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
    QVERIFY(dialog.Edit_change->text().endsWith(QLatin1Char('Z')));
    // Once enabled: box, button, and straight back to the box.
    QTest::keyClick(dialog.Edit_change, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.Button_change);
    QTest::keyClick(dialog.Button_change, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.Edit_change);
}

// Shows the dialog twice for the same byte. The first round closes without confirming, so the
// second must again find "A" selected and the button disabled, with nothing left of the earlier
// typing.
void Tst_change_a_char::buttonIsDisabledOnEveryShowUntilTheTextChanges()
{
    Opened_program opened("ABC");
    int shows = 0;
    Modal_script script;
    // One step for each of the two clicks below; the step captures by reference, which is fine as
    // the script is destroyed before the variables it uses.
    for (int time = 0; time < 2; ++time)
        script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
            ++shows;
            QVERIFY(!dialog.Button_change->isEnabled());
            QCOMPARE(dialog.Edit_change->text(), QStringLiteral("A"));
            QCOMPARE(dialog.Edit_change->selectedText(), QStringLiteral("A"));
            // The old text is selected, so Q replaces it and one Backspace is then enough to empty
            // the box.
            QTest::keyClicks(dialog.Edit_change, QStringLiteral("Q"));
            QVERIFY(dialog.Button_change->isEnabled());
            QTest::keyClick(dialog.Edit_change, Qt::Key_Backspace);
            QVERIFY(dialog.Button_change->isEnabled());  // an emptied box keeps it enabled
            dialog.close();
        });
    Click_window(opened.Form(), Code_of_byte_0);
    Click_window(opened.Form(), Code_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    // Counted at the top of the step, before its checks, so the count holds even when one of them
    // ends the step early.
    QCOMPARE(shows, 2);
}

// The dialog must survive both Enter keys with a changed text in the box, which is when the button
// is enabled and could be pressed.
void Tst_change_a_char::enterInTheBoxDoesNothing()
{
    Opened_program opened("ABC");
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) {
        QTest::keyClicks(dialog.Edit_change, QStringLiteral("Z"));
        QTest::keyClick(dialog.Edit_change, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.Edit_change, Qt::Key_Enter);
        QVERIFY(dialog.isVisible());
        dialog.close();
    });
    Click_window(opened.Form(), Code_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    // An Enter that had confirmed the dialog would have stored Z here.
    QCOMPARE(opened.Form().Document.Bytes()[0], std::uint8_t{'A'});
}

void Tst_change_a_char::enterOrSpaceOnTheFocusedButtonPressesIt_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    QTest::newRow("space") << int(Qt::Key_Space);
}

// The step never closes the dialog itself: the key must do it. If the key did nothing, the script
// would close the dialog at a later poll and list it as unexpected.
void Tst_change_a_char::enterOrSpaceOnTheFocusedButtonPressesIt()
{
    QFETCH(int, key);
    Opened_program opened("ABC");
    Modal_script script;
    script.Then<TForm_change_a_char>([key](TForm_change_a_char& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Typing comes before Tab because a disabled button is skipped in the tab order.
        QTest::keyClicks(dialog.Edit_change, QStringLiteral("K"));
        QTest::keyClick(dialog.Edit_change, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.Button_change);
        QTest::keyClick(dialog.Button_change, Qt::Key(key));
    });
    Click_window(opened.Form(), Code_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(opened.Form().Document.Bytes()[0], std::uint8_t{'K'});
}

void Tst_change_a_char::clickingACodeOrACharacterReplacesTheByte_data()
{
    QTest::addColumn<QPoint>("click");
    QTest::newRow("code 41") << Code_of_byte_0;
    QTest::newRow("character A") << Character_of_byte_0;
    // A code's cell is 20 pixels wide and high, so byte 0's runs from x 60 to 79 and from y 0 to
    // 19. The character's cell is 12 wide, from x 500 to 511. These corner points catch a hit test
    // that is one pixel short.
    QTest::newRow("code, cell's last pixel") << QPoint(79, 19);
    QTest::newRow("character, cell's last pixel") << QPoint(511, 19);
}

// Follows one change from click to picture: the box's text, the byte in memory, the modified flag,
// the save button and the painted dump. The file on disk must stay as it was.
void Tst_change_a_char::clickingACodeOrACharacterReplacesTheByte()
{
    QFETCH(QPoint, click);
    Opened_program opened("ABC");
    TForm1& form = opened.Form();
    const QString path = opened.path;
    QVERIFY(!form.BitBtn_save->isEnabled());

    QString shown;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        shown = dialog.Edit_change->text();
        Type_and_confirm(dialog, QStringLiteral("Z"));
    });
    Click_window(form, click);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(shown, QStringLiteral("A"));
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{0x5A});
    // The neighbouring byte must not move or change, as the edit replaces a byte and inserts
    // nothing.
    QCOMPARE(form.Document.Bytes()[1], std::uint8_t{'B'});
    QVERIFY(form.Document.File_modified);
    QVERIFY(form.BitBtn_save->isEnabled());
    // With this attribute set, the button would let clicks through to what lies behind it, so
    // enabling it is not enough to make it usable.
    QVERIFY(!form.BitBtn_save->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(opened.program.beeps, 0);
    QCOMPARE(Read_whole(path.toStdString()), std::string("ABC"));  // nothing written yet

    // The dump shows 5A and Z: the same picture as a window showing a file "ZBC".
    Started_program reference;
    // Opened under its own name in the same folder, so it does not overwrite the file of the
    // window being compared.
    Open_bytes(reference, opened.folder, "ZBC", "reference.bin");
    // Dump_area leaves out the buttons on the right, which differ here: one window has a change to
    // save and the other has none.
    QCOMPARE(Dump_area(form), Dump_area(reference.Form()));
}

// "xyz" stores x alone; y and z must neither reach the bytes that follow nor lengthen the file.
void Tst_change_a_char::onlyTheFirstCharacterTypedIsStored()
{
    Opened_program opened("ABC");
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { Type_and_confirm(dialog, "xyz"); });
    Click_window(opened.Form(), QPoint(60 + 24 * 2, 10));  // byte 2's code
    QVERIFY(script.Done());
    const std::uint8_t* bytes = opened.Form().Document.Bytes();
    // Built from a pointer range of exactly three bytes, since the buffer is not a C string and
    // need not end in a zero.
    QCOMPARE(std::string(bytes, bytes + 3), std::string("ABx"));
    QCOMPARE(opened.Form().Document.File_size, 3);
}

void Tst_change_a_char::aLongPastedTextGivesItsFirstCharacter()
{
    // Longer than a line edit takes by default: only the first character counts.
    const QString text = QStringLiteral("é") + QString(39999, u'x');
    Opened_program opened("ABC");
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        QApplication::clipboard()->setText(text);
        // Select all, then paste, so the clipboard text replaces the A and its first character is
        // the first in the box.
        QTest::keyClick(dialog.Edit_change, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.Edit_change, Qt::Key_V, Qt::ControlModifier);
        // Compares 100 characters only: the box may cut the 40000 characters at its own limit, and
        // that must not matter.
        QVERIFY(dialog.Edit_change->text().startsWith(text.left(100)));
        QVERIFY(dialog.Button_change->isEnabled());
        QTest::mouseClick(dialog.Button_change, Qt::LeftButton);
    });
    Click_window(opened.Form(), QPoint(60 + 24 * 1, 10));  // byte 1's code
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    const std::uint8_t* bytes = opened.Form().Document.Bytes();
    // é is stored as the single byte E9. The literal is split because C is a hexadecimal digit,
    // and "\xE9C" would be read as one escape.
    QCOMPARE(std::string(bytes, bytes + 3), std::string("A\xE9"
                                                        "C"));
    QCOMPARE(opened.Form().Document.File_size, 3);
    QCOMPARE(opened.program.beeps, 0);
}

// Covers closing an untouched box and closing one with a new text in it. Both clicks aim at byte
// 0, once by its code and once by its character.
void Tst_change_a_char::closingWithoutOkLeavesTheByte()
{
    Opened_program opened("ABC");
    TForm1& form = opened.Form();
    const QImage before = Dump_area(form);
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { dialog.close(); });
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) {
        QTest::keyClicks(dialog.Edit_change, QStringLiteral("Q"));
        dialog.close();
    });
    Click_window(form, Code_of_byte_0);
    Click_window(form, Character_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'A'});
    QVERIFY(!form.Document.File_modified);
    QVERIFY(!form.BitBtn_save->isEnabled());
    // The dump as painted must come back pixel for pixel, with no mark of the click left behind.
    QCOMPARE(Dump_area(form), before);
    QCOMPARE(opened.program.beeps, 0);
}

void Tst_change_a_char::anUnusableTextLeavesTheByteAndBeeps_data()
{
    QTest::addColumn<QString>("typed");
    // Three ways to have no byte to store: no character, one without a place in the single-byte
    // set, and one that QString holds as two 16-bit units.
    QTest::newRow("emptied box") << QString();
    QTest::newRow("character outside the set") << QStringLiteral("✓");
    QTest::newRow("character beyond 16 bits") << QStringLiteral("😀");
}

void Tst_change_a_char::anUnusableTextLeavesTheByteAndBeeps()
{
    QFETCH(QString, typed);
    Opened_program opened("ABC");
    TForm1& form = opened.Form();
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        // Clearing the box afterwards does not disable the button again, so even the row with an
        // empty text can be confirmed.
        QTest::keyClicks(dialog.Edit_change, QStringLiteral("x"));  // enables the button
        dialog.Edit_change->clear();
        // Type_text rather than keyClicks, which handles ASCII alone; the emoji's two units go in
        // as one key event.
        Type_text(dialog.Edit_change, typed);
        // Makes sure the box took the text as given. Otherwise a character refused by the box
        // would pass for one refused when confirmed.
        QCOMPARE(dialog.Edit_change->text(), typed);
        QVERIFY(dialog.Button_change->isEnabled());
        QTest::mouseClick(dialog.Button_change, Qt::LeftButton);
    });
    Click_window(form, Code_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'A'});
    QVERIFY(!form.Document.File_modified);
    QVERIFY(!form.BitBtn_save->isEnabled());
    QCOMPARE(opened.program.beeps, 1);
}

void Tst_change_a_char::byteZeroShowsAnEmptyBox()
{
    // The length is given because a string built from the bare literal would stop at the zero byte
    // and come out empty.
    Opened_program opened(std::string("\0BC", 3));
    TForm1& form = opened.Form();
    // Starts as a text the box cannot show here, so the empty result below proves that the step
    // ran.
    QString shown = QStringLiteral("not shown");
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        shown = dialog.Edit_change->text();
        Type_text(dialog.Edit_change, QStringLiteral("é"));
        QTest::mouseClick(dialog.Button_change, Qt::LeftButton);
    });
    Click_window(form, Character_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(shown, QString());
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{0xE9});
    QVERIFY(form.BitBtn_save->isEnabled());
}

void Tst_change_a_char::clicksThatHitNoCellDoNothing_data()
{
    QTest::addColumn<QPoint>("click");
    // The cell ends at x 79 and the next one starts at 60 + 24 = 84, so x 82 belongs to neither.
    QTest::newRow("gap after the first code, x 82") << QPoint(82, 5);
    QTest::newRow("offset column") << QPoint(20, 5);
    // The last code cell ends at 60 + 24 * 15 + 19 = 439 and the characters start at 500.
    QTest::newRow("between the blocks") << QPoint(470, 5);
    // x 137 is within column 3, but the file has three bytes, in columns 0 to 2.
    QTest::newRow("after the last byte of the line") << QPoint(60 + 24 * 3 + 5, 5);
    QTest::newRow("below the last line") << QPoint(65, 25);
    // The last character cell ends at 500 + 12 * 15 + 11 = 691, so 695 is past it yet still within
    // the dump area.
    QTest::newRow("right of the characters") << QPoint(695, 5);
}

// A click that misses is silent once a file is open, whereas clicksBeforeAnyFileBeep() expects a
// beep for most places when none is.
void Tst_change_a_char::clicksThatHitNoCellDoNothing()
{
    QFETCH(QPoint, click);
    Opened_program opened("ABC");
    Modal_script script;  // any dialog would be unexpected
    Click_window(opened.Form(), click);
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(opened.program.beeps, 0);
    QVERIFY(!opened.Form().Document.File_modified);
}

void Tst_change_a_char::clicksBeforeAnyFileBeep_data()
{
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("beeps");
    QTest::newRow("dump area") << QPoint(100, 100) << 1;
    QTest::newRow("a code's place") << Code_of_byte_0 << 1;
    // A disabled button does not swallow the click: the expected beep is the same as for a click
    // on the bare window.
    QTest::newRow("disabled Enregistrer") << QPoint(780, 52) << 1;
    QTest::newRow("disabled Rechercher") << QPoint(780, 84) << 1;
    QTest::newRow("disabled Suivant") << QPoint(780, 116) << 1;
    QTest::newRow("where the hidden scroll bar stands") << QPoint(712, 200) << 1;
    // The label is the one place in this table that gives no beep.
    QTest::newRow("the label") << QPoint(740, 454) << 0;
    QTest::newRow("below the buttons") << QPoint(780, 300) << 1;
}

void Tst_change_a_char::clicksBeforeAnyFileBeep()
{
    QFETCH(QPoint, click);
    QFETCH(int, beeps);
    Started_program program;
    Modal_script script;
    Click_window(program.Form(), click);
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(program.beeps, beeps);
    // The wait cursor put up during a click has to be gone afterwards, or it would stay over the
    // whole program.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// A double click brings two presses, and the second must not open a second dialog or beep again.
void Tst_change_a_char::aDoubleClickIsOneClick()
{
    Opened_program opened("ABC");
    int shows = 0;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        ++shows;
        dialog.close();
    });
    QTest::mouseDClick(opened.Form().windowHandle(), Qt::LeftButton, Qt::NoModifier, Code_of_byte_0);
    // This is the check that catches a second dialog: with a single step queued, it would land in
    // this list while the count stayed at 1.
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(shows, 1);

    // Before any file, a double click beeps once.
    Started_program fresh;
    QTest::mouseDClick(fresh.Form().windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCOMPARE(fresh.beeps, 1);
}

void Tst_change_a_char::clicksFollowTheScrolledPage()
{
    Opened_program opened(Letters(100));
    TForm1& form = opened.Form();
    // The page starts on a whole line of 16 bytes: 50 / 16 is 3, and 3 * 16 = 48.
    form.ScrollBar1->setValue(50);  // page from byte 48
    QString shown;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        shown = dialog.Edit_change->text();
        Type_and_confirm(dialog, QStringLiteral("#"));
    });
    Click_window(form, QPoint(500 + 12 * 1 + 3, 20 + 3));  // line 1, column 1: byte 65
    QVERIFY(script.Done());
    // Byte 65 is N, as 65 % 26 = 13. The # typed over it does not occur among the letters, so the
    // change cannot be mistaken.
    QCOMPARE(shown, QString(QChar(Letters(100)[65])));
    QCOMPARE(form.Document.Bytes()[65], std::uint8_t{'#'});
}

// The cursor can be observed only while the click is being handled, so it is read from two places
// that run inside it: the beep and the dialog's step.
void Tst_change_a_char::waitCursorDuringTheClickArrowInTheDialog()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    // Starts as the opposite of what is expected, as in_dialog does below, so a value that is
    // never written fails the test.
    Qt::CursorShape at_beep = Qt::ArrowCursor;
    bool overridden_at_beep = false;
    // Takes the place of the counting beep that Started_program installed, and so keeps the count
    // itself.
    form.Beep = [&] {
        ++program.beeps;
        overridden_at_beep = QApplication::overrideCursor() != nullptr;
        if (overridden_at_beep)
            at_beep = QApplication::overrideCursor()->shape();
    };
    Click_window(form, QPoint(100, 100));
    QVERIFY(overridden_at_beep);
    QCOMPARE(at_beep, Qt::WaitCursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    Open_bytes(program, folder, "ABC");
    Qt::CursorShape in_dialog = Qt::WaitCursor;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        // Checked before the next line, since overrideCursor() gives a null pointer when no cursor
        // is set.
        QVERIFY(QApplication::overrideCursor());
        in_dialog = QApplication::overrideCursor()->shape();
        dialog.close();
    });
    Click_window(form, Code_of_byte_0);
    QVERIFY(script.Done());
    QCOMPARE(in_dialog, Qt::ArrowCursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// One script serves both commands: its first step answers the click on the byte, the other two the
// save dialog and the message after it.
void Tst_change_a_char::saveWritesTheChangedBytes()
{
    Opened_program start("ABC");
    TForm1& form = start.Form();
    const QString opened = start.path;
    const QString target = QString::fromStdString(start.folder.File("saved.bin"));
    QStringList proposed;
    QString text, title;
    // Starts as an icon the message must not have, so NoIcon below can only have been read from
    // the box.
    QMessageBox::Icon icon = QMessageBox::Critical;
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { Type_and_confirm(dialog, "Z"); });
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        // Read before a path is typed, so this is the name the program itself proposes: the opened
        // file's.
        proposed = dialog.selectedFiles();
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        Choose_in_file_dialog(dialog, target);
    });
    script.Then_box(text, title, &icon);
    Click_window(form, Code_of_byte_0);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(proposed, QStringList{opened});
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(title, QStringLiteral("Quorvel"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(Read_whole(target.toStdString()), std::string("ZBC"));
    // Saving under another name must leave the opened file untouched.
    QCOMPARE(Read_whole(opened.toStdString()), std::string("ABC"));
    // Saving changes nothing in the window.
    QVERIFY(form.BitBtn_save->isEnabled());
    // The flag stays set after a save, so the same change can be saved again under another name.
    QVERIFY(form.Document.File_modified);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + opened);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Saves onto the very file that was opened, with enough bytes and a change far enough in to show
// any part lost or moved.
void Tst_change_a_char::saveOverTheOpenedFile()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    const std::string bytes = Letters(5000);
    const QString opened = Open_bytes(program, folder, bytes);
    // 4000 is 250 * 16, so it is already the start of a line and the page begins right there.
    form.ScrollBar1->setValue(4000);  // page from byte 4000
    QString text, title;
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { Type_and_confirm(dialog, "~"); });
    script.Then<QFileDialog>([&](QFileDialog& dialog) { Choose_in_file_dialog(dialog, opened); });
    script.Then_box(text, title);
    Click_window(form, QPoint(60 + 24 * 5 + 2, 40 + 2));  // byte 4037
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    std::string expected = bytes;
    expected[4037] = '~';
    // Compares the whole file, so a cut end or a second changed byte fails as well.
    QCOMPARE(Read_whole(opened.toStdString()), expected);
}

// Cancelling must be quiet: a message box of either kind would find no step and be listed as
// unexpected.
void Tst_change_a_char::saveCancelledWritesNothing()
{
    Opened_program start("ABC");
    TForm1& form = start.Form();
    const QString opened = start.path;
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { Type_and_confirm(dialog, "Z"); });
    script.Then<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    Click_window(form, Code_of_byte_0);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());  // no box
    QCOMPARE(Read_whole(opened.toStdString()), std::string("ABC"));
    // The change is still unsaved, so the button must remain usable for another try.
    QVERIFY(form.BitBtn_save->isEnabled());
}

void Tst_change_a_char::saveBeforeAnyChangeBeeps()
{
    Opened_program opened("ABC");
    Modal_script script;  // no save dialog may come up
    // The handler is called directly because the button is disabled until a byte changes, and a
    // mouse click would not press it.
    opened.Form().BitBtn_saveClick();
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(opened.program.beeps, 1);
}

void Tst_change_a_char::saveFailureGoesToTheErrorReport()
{
    Opened_program opened("ABC");
    TForm1& form = opened.Form();
    // The folder in this path does not exist, so the file cannot be created and the save has to
    // fail.
    const QString target = QString::fromStdString(opened.folder.File("no such folder/saved.bin"));
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { Type_and_confirm(dialog, "Z"); });
    script.Then<QFileDialog>([&](QFileDialog& dialog) { Choose_in_file_dialog(dialog, target); });
    script.Then_box(text, title, &icon);
    Click_window(form, Code_of_byte_0);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(text, QStringLiteral("Fichier introuvable."));
    QCOMPARE(title, Application_title(QCoreApplication::applicationFilePath()));
    // The literal keeps the check above from merely comparing the function with itself. It also
    // ties the test to its executable's name, so renaming the program means changing this line.
    QCOMPARE(title, QStringLiteral("tst_change_a_char"));
    QCOMPARE(icon, QMessageBox::Critical);
    // The program goes on with the state reached so far.
    QVERIFY(form.BitBtn_save->isEnabled());
    // A failed save does not undo the edit: the new byte stays in memory and can be saved
    // elsewhere.
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'Z'});
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The dialog is never shown, so the name must already be in place once it is built.
void Tst_change_a_char::aScreenReaderNamesTheBoxByTheDialogsCaption()
{
    TForm_change_a_char dialog;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.Edit_change);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::EditableText);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Changer un caractère"));
}

void Tst_change_a_char::aScreenReaderHearsWhichByteTheBoxChanges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The dump's caret starts on byte 0, so "rr" brings it to byte 2, which is the c of "abcdef".
    QTest::addColumn<QString>("keys");  // moves of the dump's caret from the first byte: r right, e end
    QTest::addColumn<QString>("description");
    QTest::newRow("a letter") << QByteArray("abcdef") << "rr"
                              << "Octet 00000002, code 63, caractère c";
    QTest::newRow("an 8-bit character") << QByteArray("\xE9") << ""
                                        << "Octet 00000000, code E9, caractère é";
    // One step right reaches the line feed, 0A. It has no visible form, so the description ends
    // after the code.
    QTest::newRow("a control code has no character") << QByteArray("A\n") << "r"
                                                     << "Octet 00000001, code 0A";
    QTest::newRow("a blank has no character") << QByteArray(" ") << ""
                                              << "Octet 00000000, code 20";
    // 0x12345 letters x come first, so the Q added behind them stands at offset 0x12345, the last
    // byte, where End takes the caret.
    QTest::newRow("an offset past four digits") << QByteArray(0x12345, 'x') + 'Q' << "e"
                                                << "Octet 00012345, code 51, caractère Q";
}

// Goes by keyboard from end to end: the dump gets the focus, the keys move its caret, and Return
// opens the dialog for the byte under it.
void Tst_change_a_char::aScreenReaderHearsWhichByteTheBoxChanges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, keys);
    QFETCH(QString, description);
    Opened_program opened(bytes.toStdString());
    TForm1& form = opened.Form();
    // Opening the file went through a dialog, so the main window has to be made active again
    // before the dump can take the focus.
    form.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    form.Dump->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form.Dump);
    for (const QChar key : keys)
        QTest::keyClick(form.Dump, key == u'e' ? Qt::Key_End : Qt::Key_Right);

    QString heard;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.Edit_change);
        // Copied while the dialog is up and compared after it has closed, so a failed comparison
        // ends the test itself and not just the step.
        heard = box->text(QAccessible::Description);
        dialog.close();
    });
    QTest::keyClick(form.Dump, Qt::Key_Return);
    QVERIFY(script.Done());
    QCOMPARE(heard, description);
}

void Tst_change_a_char::theBytesDescriptionIsNeverDrawn()
{
    TForm_change_a_char dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The text is set before the first picture, so that the description is the sole difference
    // between the two.
    dialog.Edit_change->setText(QStringLiteral("c"));
    const QImage before = dialog.grab().toImage();
    dialog.Describe_byte(2, 'c');
    // Shows that there is a description at all; without it, two equal pictures would prove
    // nothing.
    QVERIFY(!dialog.Edit_change->accessibleDescription().isEmpty());
    QCOMPARE(dialog.grab().toImage(), before);
}

QUORVEL_TEST_MAIN(Tst_change_a_char)
#include "tst_change_a_char.moc"
