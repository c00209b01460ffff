// The main window: start-up state, controls, hints, and the Open command with its failures.
#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

#include <sys/stat.h>

#include <fcntl.h>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "Memory_group.h"
#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Special_files.h"
#include "Temp_folder.h"

// Drives the real main window as a user would and checks what it shows and holds afterwards:
// controls, focus, hints, and the ways an Open can end. A test that needs the window starts its
// own program, so no document or dialog state passes from one test to the next. Dialogs run
// modally inside the click or key that opens them, so a test first queues its steps in a
// Modal_script, then presses the control, then checks that the steps ran (Done) and that nothing
// else came up (Unexpected). Helpers placed between the tests make awkward files and read or fill
// the file dialog.
class Tst_main_window : public QObject {
    Q_OBJECT

private slots:
    void aScreenReaderReadsAWindowNamedByItsCaption();
    // Qt Test knows this slot by its name and runs it once before the tests, wherever it stands in
    // the list.
    void initTestCase();
    void startUpState();
    // Qt Test pairs a slot with the one of the same name ending in _data: the data slot fills a
    // table, then the test runs once per row. Both names have to change together, or the test runs
    // without its rows and QFETCH fails.
    void controlsAreWhereDesigned_data();
    void controlsAreWhereDesigned();
    void windowIsAFixedToolWindow();
    void tabOrderChain();
    void tabKeySkipsDisabledAndHiddenControls();
    void accessKeysPressTheirButtons_data();
    void accessKeysPressTheirButtons();
    void afterEveryKindOfOpenTheKeyboardIsBackOnItsControl_data();
    void afterEveryKindOfOpenTheKeyboardIsBackOnItsControl();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void labelTextFitsItsPlace();
    void hintsShowOnlyOnEnabledButtons_data();
    void hintsShowOnlyOnEnabledButtons();
    void hintTimings();
    void openReadsAFile();
    void openCancelledChangesNothing();
    void openOfAMissingFileOnlyMarksAFileChosen();
    void openFailureKeepsTheWindowDescribingTheShownFile_data();
    void openFailureKeepsTheWindowDescribingTheShownFile();
    void saveAfterAnOpenThatReadNothingGoesToTheShownFile_data();
    void saveAfterAnOpenThatReadNothingGoesToTheShownFile();
    void openRefusedForMemoryKeepsTheEditedDocumentAndItsWindow();
    void openDialogStartsAtTheRootAndAcceptsAnyName();
    void openOfAFolderNameReadsNothing();
    void secondOpenAfterAnEditKeepsSaveAndResetsTheView();
    void aCompletionListLeftOpenDoesNotEatTheNextClick();
    void captionShowsAPathExactly();
    void aNameWithQuotesIsTakenLiterally_data();
    void aNameWithQuotesIsTakenLiterally();
    void secondOpenProposesThePathLastConfirmed_data();
    void secondOpenProposesThePathLastConfirmed();
    void saveProposesTheShownFileNotTheNameLastConfirmed();
    void aboutShowsTheAboutBoxAndChangesNothing();
    void qtTextsAreFrench();
};

void Tst_main_window::initTestCase()
{
    // The application was started as main() starts it: hints wake up after 500 ms.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

// Without a file only Ouvrir and the about button are enabled, and the scroll bar is hidden.
// Several later tests start from this state, for example the Tab one, which relies on just those
// two buttons being reachable.
void Tst_main_window::startUpState()
{
    Started_program program;
    TForm1& form = program.Form();
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
    QVERIFY(!form.ScrollBar1->isVisible());
    QVERIFY(!form.BitBtn_save->isEnabled());
    QVERIFY(!form.BitBtn_rechercher->isEnabled());
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(form.BitBtn_Ouvrir->isEnabled());
    QVERIFY(form.BitBtn_About->isEnabled());
    QVERIFY(!form.Document.File_loaded);
    QVERIFY(!form.Document.File_modified);
    QVERIFY(form.Document.File_buffer.Empty());
    QVERIFY(!form.Document.Search_resume);
    // Disabled buttons let clicks through to the window; enabled ones take them.
    QVERIFY(form.BitBtn_save->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The attribute has to follow the enabled state: a disabled button that kept its clicks would
    // hide them from the window underneath.
    QVERIFY(!form.BitBtn_Ouvrir->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(program.beeps, 0);
}

// One row per widget. The buttons stand 32 pixels apart (8, 40, 72, 104, 136), that is 25 of
// height and a gap of 7. The scroll bar and the label both end at y 461 (8 + 453 and 448 + 13).
// The name column is the key that the test looks up, so a new row needs an entry in its map too.
void Tst_main_window::controlsAreWhereDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QSize>("picture");

    QTest::newRow("window") << "Form1" << QRect(327, 198, 838, 466) << "Quorvel" << QString() << QSize();
    // Caption, hint and picture stay empty for the label and the scroll bar because the test
    // compares them for buttons only; the label's own text is measured in labelTextFitsItsPlace.
    QTest::newRow("label") << "Label1" << QRect(728, 448, 107, 13) << QString() << QString() << QSize();
    QTest::newRow("scroll bar") << "ScrollBar1" << QRect(704, 8, 17, 453) << QString() << QString() << QSize();
    // The ampersand marks the access key, here Alt+O. Suivant and the about button have none,
    // which is why accessKeysPressTheirButtons has rows for O, E and R alone.
    QTest::newRow("ouvrir") << "BitBtn_Ouvrir" << QRect(728, 8, 105, 25) << "&Ouvrir..." << QString() << QSize(18, 16);
    QTest::newRow("save") << "BitBtn_save" << QRect(728, 40, 105, 25) << "&Enregistrer..."
                          << "Enregistrer le fichier si au moins une modification à eu lieu." << QSize(16, 16);
    QTest::newRow("rechercher") << "BitBtn_rechercher" << QRect(728, 72, 105, 25) << "&Rechercher..."
                                << "Rechercher une chaine de caratère." << QSize(13, 12);
    QTest::newRow("suivant") << "BitBtn_suivant" << QRect(728, 104, 105, 25) << "Suivant..."
                             << "Rechercher une occurance suivante de la même chaine de caractère(s)." << QSize(13, 12);
    QTest::newRow("about") << "BitBtn_About" << QRect(728, 136, 105, 25) << "Á propos..."
                           << "Á propos..." << QSize(12, 16);
}

void Tst_main_window::controlsAreWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QSize, picture);

    Started_program program;
    TForm1& form = program.Form();
    if (name == u"Form1") {
        // For a top-level widget pos() counts the window frame and size() does not, so this
        // rectangle joins the frame's corner with the size of the contents.
        QCOMPARE(QRect(form.pos(), form.size()), geometry);
        QCOMPARE(form.windowTitle(), caption);
        return;
    }
    const std::map<QString, QWidget*> controls = {{"Label1", form.Label1},
                                                  {"ScrollBar1", form.ScrollBar1},
                                                  {"BitBtn_Ouvrir", form.BitBtn_Ouvrir},
                                                  {"BitBtn_save", form.BitBtn_save},
                                                  {"BitBtn_rechercher", form.BitBtn_rechercher},
                                                  {"BitBtn_suivant", form.BitBtn_suivant},
                                                  {"BitBtn_About", form.BitBtn_About}};
    // at() throws for a name that is not in the map, so a mistyped row stops the test instead of
    // passing unnoticed.
    QWidget* control = controls.at(name);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->parentWidget(), &form);
    // The cast gives null for the label and the scroll bar, which ends their check at geometry and
    // parent.
    if (auto* button = qobject_cast<Glyph_button*>(control)) {
        QCOMPARE(button->text(), caption);
        // Compared even when the expected hint is empty: Ouvrir must have no tooltip at all.
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->iconSize(), picture);
        QVERIFY2(!button->icon().isNull(), "the button's picture is missing");
        // actualSize() may answer with less than it is asked for but never with more, so equality
        // means that the picture is not smaller than its designed size.
        QCOMPARE(button->icon().actualSize(picture), picture);
        if (!hint.isEmpty())
            QCOMPARE(button->toolTipDuration(), 2500);
    }
}

// Equal minimum and maximum sizes are what makes the window fixed; the flags then leave it a close
// button but neither minimize nor maximize.
void Tst_main_window::windowIsAFixedToolWindow()
{
    Started_program program;
    TForm1& form = program.Form();
    QCOMPARE(form.minimumSize(), QSize(838, 466));
    QCOMPARE(form.maximumSize(), QSize(838, 466));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.font().pixelSize(), 11);
}

// Reads Qt's focus chain itself, which also holds hidden and disabled widgets, so the whole order
// can be checked without opening a file. Which of them Tab really stops at is the next test's
// matter.
void Tst_main_window::tabOrderChain()
{
    Started_program program;
    TForm1& form = program.Form();
    // The dump right after the scroll bar, then the buttons in the original's order.
    const QList<QWidget*> expected = {form.ScrollBar1,   form.Dump,           form.BitBtn_save,  form.BitBtn_rechercher,
                                      form.BitBtn_About, form.BitBtn_suivant, form.BitBtn_Ouvrir};
    QList<QWidget*> chain;
    QWidget* widget = form.ScrollBar1;
    // The focus chain is a ring and also passes through widgets that are not in the list, which
    // are skipped. The walk ends back at the scroll bar; the size limit ends it at eight entries
    // if listed widgets keep repeating, and the comparison with the seven expected then fails.
    do {
        if (expected.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form.ScrollBar1 && chain.size() <= expected.size());
    QCOMPARE(chain, expected);
}

// With no file, Tab from Ouvrir passes the hidden scroll bar, the dump, and the disabled
// Enregistrer and Rechercher, and lands on the about button. From there it passes the disabled
// Suivant and is back on Ouvrir, so two key presses go round the whole ring.
void Tst_main_window::tabKeySkipsDisabledAndHiddenControls()
{
    Started_program program;
    TForm1& form = program.Form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.BitBtn_Ouvrir->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_Ouvrir);
    QTest::keyClick(form.BitBtn_Ouvrir, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_About);
    QTest::keyClick(form.BitBtn_About, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_Ouvrir);
}

// The two disabled rows expect silence: no dialog, and no beep either.
void Tst_main_window::accessKeysPressTheirButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");  // whether the open dialog comes up
    QTest::newRow("Alt+O") << int(Qt::Key_O) << true;
    QTest::newRow("Alt+E, Enregistrer disabled") << int(Qt::Key_E) << false;
    QTest::newRow("Alt+R, Rechercher disabled") << int(Qt::Key_R) << false;
}

void Tst_main_window::accessKeysPressTheirButtons()
{
    QFETCH(int, key);
    QFETCH(bool, opens);
    Started_program program;
    TForm1& form = program.Form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    bool opened = false;
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        opened = true;
        dialog.reject();
    });
    // Sent to the native window and not to a button, so that Qt's own shortcut handling has to
    // find the button from the key. For a disabled button there is no event to wait for, hence the
    // fixed 300 ms, well beyond the 100 ms of a Qt button's animated click.
    QTest::keyClick(form.windowHandle(), Qt::Key(key), Qt::AltModifier);
    // An access key presses its button as a click does, a moment later.
    if (opens)
        QTRY_VERIFY(opened);
    else
        QTest::qWait(300);
    // Done() is not asked here, because the queued step rightly stays unused in the rows with a
    // disabled button.
    QCOMPARE(opened, opens);
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(program.beeps, 0);
}

// Two starting points times seven endings make fourteen rows. The ending's text is more than a
// label: the test chooses its branch, and whether a file should have been read, by comparing or
// searching these words, so a reworded ending can change what is tested.
void Tst_main_window::afterEveryKindOfOpenTheKeyboardIsBackOnItsControl_data()
{
    QTest::addColumn<QString>("from");    // the control that has the keyboard: Ouvrir or the dump
    QTest::addColumn<QString>("ending");  // how the open dialog ends
    for (const char* from : {"Ouvrir", "dump"})
        for (const char* ending :
             {"Return with the completer's list up", "Return", "its Ouvrir button", "Annuler", "its close box",
              "Return on a FIFO, refused with a box", "Return on a missing file, refused silently"})
            QTest::addRow("%s, %s", from, ending) << from << ending;
}

void Tst_main_window::afterEveryKindOfOpenTheKeyboardIsBackOnItsControl()
{
    QFETCH(QString, from);
    QFETCH(QString, ending);
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    const QString path = QString::fromStdString(folder.Write("lettres.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // The full path of lettres.bin is also the beginning of this name, so the completer still has
    // something longer to offer once the path is typed to its end.
    folder.Write("lettres.bin.old", "A");
    const QString fifo = QString::fromStdString(folder.File("tube"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    if (from == "dump")
        Open_bytes(program, folder, "AB");
    // In the dump rows a small file is opened first, under the name shown.bin that the caption
    // check below expects; the dump is then the control that must get the keyboard back.
    QWidget* control = from == "dump" ? static_cast<QWidget*>(form.Dump) : form.BitBtn_Ouvrir;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);

    bool ended = false;
    QString box_text, box_title;
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // A failed check in this step returns from the step only. The flag set at its end then
        // stays false, so the wait for it after the key press fails as well.
        QVERIFY(name_box && buttons);
        QTRY_COMPARE(QApplication::focusWidget(), name_box);
        if (ending == "Return with the completer's list up") {
            QTest::keyClicks(name_box, path);
            QTRY_VERIFY(name_box->completer()->popup()->isVisible());
            // The open list has the keyboard, so Return goes to the list and not to the name box.
            // That one key must both close the list and confirm the typed path, because this row
            // expects the file to be read.
            QTest::keyClick(name_box->completer()->popup(), Qt::Key_Return);
        } else if (ending == "Return") {
            name_box->setText(path);
            QTest::keyClick(name_box, Qt::Key_Return);
        } else if (ending == "its Ouvrir button") {
            name_box->setText(path);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        } else if (ending == "Annuler") {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        } else if (ending == "its close box") {
            dialog.close();
        } else if (ending.contains("FIFO")) {
            name_box->setText(fifo);
            QTest::keyClick(name_box, Qt::Key_Return);
        } else {
            // The branch for the missing file: it is confirmed like any other name and must bring
            // no box, so no box step is queued for it and a box would be counted as unexpected.
            name_box->setText(QString::fromStdString(folder.File("absent.bin")));
            QTest::keyClick(name_box, Qt::Key_Return);
        }
        ended = true;
    });
    if (ending.contains("FIFO"))
        script.Then_box(box_text, box_title);
    QTest::keyClick(form.windowHandle(), Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(ended);
    QTRY_VERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    if (ending.contains("FIFO"))
        QCOMPARE(box_text, QStringLiteral("Erreur de lecture"));
    // True for three endings: plain Return, Return with the list up, and the Ouvrir button. In the
    // others the caption must stay as it was before the dialog, which is shown.bin's path when the
    // dump rows opened it and the bare program name otherwise.
    const bool read = ending == "Return" || ending.contains("list") || ending.contains("button");
    QCOMPARE(form.windowTitle(), read             ? QStringLiteral("Quorvel:") + path
                                 : from == "dump" ? QStringLiteral("Quorvel:") + folder.File("shown.bin").c_str()
                                                  : QStringLiteral("Quorvel"));

    QTRY_COMPARE(QApplication::activeWindow(), &form);
    QTRY_COMPARE(QApplication::focusWidget(), control);
    QVERIFY(!form.OpenDialog1->isVisible());
    // The keys work there: Tab moves on from it.
    QTest::keyClick(control, Qt::Key_Tab);
    // Focus reported on a control does not prove that keys arrive there. Tab must really leave it,
    // and for another control of this same window.
    QVERIFY(QApplication::focusWidget() != control);
    QVERIFY(form.isAncestorOf(QApplication::focusWidget()));
}

// Five buttons times two keys make ten rows. The keypad's Enter is a key code of its own and comes
// with the keypad modifier, so code that handles Return alone would fail half of them.
void Tst_main_window::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("comes_up");  // the window the button brings up; none for Suivant
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const QList<std::pair<const char*, const char*>> buttons = {{"Ouvrir", "open dialog"},
                                                                {"Enregistrer", "save dialog"},
                                                                {"Rechercher", "TForm_rechercher"},
                                                                {"Suivant", ""},
                                                                {"A propos", "TForm_About_help"}};
    for (const auto& [button, comes_up] : buttons) {
        QTest::addRow("%s, Return", button) << button << comes_up << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::addRow("%s, keypad Enter", button)
            << button << comes_up << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
}

void Tst_main_window::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(QString, comes_up);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // A file with KL at bytes 10 and 36, a byte changed and KL searched: every button is enabled.
    Temp_folder folder;
    const QString path = QString::fromStdString(folder.Write("data.bin", Letters(100)));
    Started_program program;
    TForm1& form = program.Form();
    // Steps are taken in the order they are queued, and each is queued before the click that opens
    // its dialog, since the click does not come back until the dialog is closed.
    Modal_script script;
    Open_through_dialog(form, path, script);
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    Click_window(form, QPoint(65, 5));
    script.Then<TForm_rechercher>(Searching_for(QStringLiteral("KL")));
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    // The first search leaves the view at 11, one past the K at byte 10. Suivant later shows 36,
    // the byte of the next K itself. The two positions differ, so the move can be told from no
    // move.
    QCOMPARE(form.ScrollBar1->value(), 11);

    const std::map<QString, Glyph_button*> buttons = {{"Ouvrir", form.BitBtn_Ouvrir},
                                                      {"Enregistrer", form.BitBtn_save},
                                                      {"Rechercher", form.BitBtn_rechercher},
                                                      {"Suivant", form.BitBtn_suivant},
                                                      {"A propos", form.BitBtn_About}};
    Glyph_button* target = buttons.at(button);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QString came_up;
    Modal_script pressing;
    // The step asks for any QDialog, so that one script serves all the buttons. The open and save
    // dialogs share a class and are told apart by address, the others by class name.
    pressing.Then<QDialog>([&](QDialog& dialog) {
        came_up = &dialog == form.OpenDialog1   ? QStringLiteral("open dialog")
                  : &dialog == form.SaveDialog1 ? QStringLiteral("save dialog")
                                                : QString::fromLatin1(dialog.metaObject()->className());
        // Rejecting works for whichever dialog came up and leaves the document untouched.
        dialog.done(QDialog::Rejected);
    });
    QTest::keyClick(form.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (comes_up.isEmpty()) {
        QTRY_COMPARE(form.ScrollBar1->value(), 36);  // Suivant went on to the next KL
        // Suivant must bring up no dialog here, so the queued step has to be left over.
        QVERIFY(!pressing.Done());
    } else {
        QTRY_COMPARE(came_up, comes_up);
    }
    QCOMPARE(pressing.Unexpected(), QStringList());
    QCOMPARE(program.beeps, 0);
}

// The place is 107 by 13 pixels in the design. The text may not be wider, while the font's line
// height may exceed it by one pixel, so up to 14 passes.
void Tst_main_window::labelTextFitsItsPlace()
{
    Started_program program;
    QLabel& label = *program.Form().Label1;
    QVERIFY(!label.text().isEmpty());
    QVERIFY2(label.fontMetrics().horizontalAdvance(label.text()) <= label.width(), qPrintable(label.text()));
    QVERIFY(label.fontMetrics().height() <= label.height() + 1);
}

// Suivant is the exception: it has a hint text, which the design test checks, yet shows none even
// when enabled. Ouvrir has no row because its hint is empty.
void Tst_main_window::hintsShowOnlyOnEnabledButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("shown");
    QTest::newRow("save enabled") << "save" << true << true;
    QTest::newRow("save disabled") << "save" << false << false;
    QTest::newRow("rechercher enabled") << "rechercher" << true << true;
    QTest::newRow("rechercher disabled") << "rechercher" << false << false;
    QTest::newRow("about enabled") << "about" << true << true;
    QTest::newRow("suivant enabled") << "suivant" << true << false;
    QTest::newRow("suivant disabled") << "suivant" << false << false;
}

void Tst_main_window::hintsShowOnlyOnEnabledButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    QFETCH(bool, shown);

    Started_program program;
    TForm1& form = program.Form();
    const std::map<QString, Glyph_button*> buttons = {{"save", form.BitBtn_save},
                                                      {"rechercher", form.BitBtn_rechercher},
                                                      {"about", form.BitBtn_About},
                                                      {"suivant", form.BitBtn_suivant}};
    Glyph_button* target = buttons.at(button);
    // The state is forced directly, without a file or an edit, since only the link between enabled
    // state and hint matters here.
    target->setEnabled(enabled);
    // Tooltips belong to the whole application, so one left from an earlier row would count as
    // this button's. It is hidden, and seen to be gone, before the event is sent.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    const QPoint inside(10, 10);
    // Sending the help event by hand skips the 500 ms wake-up delay. It carries the position
    // twice, within the button and on the screen.
    QHelpEvent hover(QEvent::ToolTip, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &hover);
    if (shown) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), target->toolTip());
    } else {
        QVERIFY(!QToolTip::isVisible());
        QVERIFY(QToolTip::text().isEmpty());
    }
    QToolTip::hideText();
}

// The delay comes from a proxy style laid over the platform's. One unrelated hint is compared with
// the base style's answer, to show that the proxy passes on what it does not change.
void Tst_main_window::hintTimings()
{
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    // Other hints are the platform style's own.
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->styleHint(QStyle::SH_ScrollBar_ContextMenu),
             style->baseStyle()->styleHint(QStyle::SH_ScrollBar_ContextMenu));
}

// The scroll bar counts bytes, not lines: its maximum is the file size, a step is 16 bytes and a
// page is 320, that is 20 steps. Suivant stays disabled until a search has been made, and
// Enregistrer until an edit.
void Tst_main_window::openReadsAFile()
{
    Opened_program opened(Letters(1000), "data.bin");
    TForm1& form = opened.Form();
    const QString path = opened.path;

    QVERIFY(form.Document.File_loaded);
    QCOMPARE(form.Document.File_size, 1000);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + path);
    QVERIFY(form.ScrollBar1->isVisible());
    QCOMPARE(form.ScrollBar1->minimum(), 0);
    QCOMPARE(form.ScrollBar1->maximum(), 1000);
    QCOMPARE(form.ScrollBar1->value(), 0);
    QCOMPARE(form.ScrollBar1->singleStep(), 16);
    QCOMPARE(form.ScrollBar1->pageStep(), 320);
    QVERIFY(form.BitBtn_rechercher->isEnabled());
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.BitBtn_save->isEnabled());
    QVERIFY(!form.Document.File_modified);
    // An override cursor set for the reading must be taken off again by the time the click
    // returns.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Counterpart of the missing-file test that follows: a cancelled dialog leaves File_loaded false,
// so a click on the empty dump still beeps once.
void Tst_main_window::openCancelledChangesNothing()
{
    Started_program program;
    TForm1& form = program.Form();
    const QImage before = Painted(form);
    Modal_script script;
    script.Then<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QVERIFY(!form.Document.File_loaded);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
    QVERIFY(!form.ScrollBar1->isVisible());
    QVERIFY(!form.BitBtn_rechercher->isEnabled());
    QCOMPARE(Painted(form), before);
    // Still no file: a click on the dump area beeps.
    Click_window(form, QPoint(100, 100));
    QCOMPARE(program.beeps, 1);
}

// File_loaded tells that a name was confirmed, not that bytes were read. After a missing file it
// is true while the caption, scroll bar and buttons stay as at start-up, and its visible effect is
// that the dump no longer beeps.
void Tst_main_window::openOfAMissingFileOnlyMarksAFileChosen()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Modal_script script;
    Open_through_dialog(form, QString::fromStdString(folder.File("nothing here.bin")), script);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());  // no box at all
    QVERIFY(form.Document.File_loaded);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
    QVERIFY(!form.ScrollBar1->isVisible());
    QVERIFY(!form.BitBtn_rechercher->isEnabled());
    QVERIFY(!form.BitBtn_save->isEnabled());
    // A file was chosen: clicks on the dump area no longer beep.
    Click_window(form, QPoint(100, 100));
    QCOMPARE(program.beeps, 0);
}

namespace {

// Makes at `path` a file that exists but that Open cannot read: "socket", "fifo" or
// "big" (2 GiB); "missing" makes nothing.
void Make_unreadable_file(const QString& kind, const std::string& path)
{
    // A failed QCOMPARE leaves this helper but not the test that called it, so callers must look
    // at currentTestFailed() next. The size is computed in off_t because 2 GiB, 2147483648, is one
    // more than a 32-bit int can hold. An unknown kind makes nothing, just as "missing" does.
    if (kind == u"socket")
        QCOMPARE(Make_socket_file(path), 0);
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    else if (kind == u"big")
        QCOMPARE(Make_sparse_file(path, off_t{2} * 1024 * 1024 * 1024), 0);
}

// What the file at `path` is now: its kind and, for a plain file, its size.
QString Kind_of_file(const std::string& path)
{
    // lstat() looks at the name itself and does not follow a symbolic link. Any failure of it
    // counts as missing, and whatever is neither socket nor FIFO is described by its size.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return QStringLiteral("missing");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("socket");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    return QStringLiteral("file of %1 bytes").arg(status.st_size);
}

}  // namespace

// The FIFO's text has no %1; arg() then leaves it unchanged, so the test can treat all three rows
// alike.
void Tst_main_window::openFailureKeepsTheWindowDescribingTheShownFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");  // %1 stands for the path
    QTest::newRow("socket") << "socket"
                            << "Erreur de lecture du fichier :\"%1\"";
    QTest::newRow("fifo") << "fifo"
                          << "Erreur de lecture";
    QTest::newRow("2 GiB") << "big"
                           << "Fichier trop volumineux :\"%1\"";
}

void Tst_main_window::openFailureKeepsTheWindowDescribingTheShownFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    Temp_folder folder;
    const std::string failing = folder.File("failing");
    Make_unreadable_file(kind, failing);
    if (QTest::currentTestFailed())
        return;

    Started_program program;
    TForm1& form = program.Form();
    const QString first = Open_bytes(program, folder, Letters(100), "first.txt");
    // Scrolled to byte 32, the dump takes its caret there when it gets the focus, and two presses
    // of Right bring it to 34. Neither number is a start-up value, so a view or caret reset by the
    // failed open would show.
    form.ScrollBar1->setValue(32);
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QCOMPARE(form.Dump->Caret(), 34);
    // Painted while the dump has the focus, so the caret is part of the picture. That is why the
    // focus has to be given back before the second picture is compared.
    const QImage shown = Painted(form);

    Modal_script script;
    QString box_text, box_title;
    // Starts as an icon the box must not have, so that the later comparison with NoIcon cannot
    // pass on an untouched variable.
    QMessageBox::Icon icon = QMessageBox::Critical;
    const QString failing_path = QString::fromStdString(failing);
    script.Then<QFileDialog>([&](QFileDialog& dialog) { Choose_in_file_dialog(dialog, failing_path); });
    script.Then_box(box_text, box_title, &icon);
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(box_text, text.arg(QString::fromStdString(failing)));
    QCOMPARE(box_title, QStringLiteral("Quorvel"));
    QCOMPARE(icon, QMessageBox::NoIcon);

    // The window still describes the first file.
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + first);
    QVERIFY(form.ScrollBar1->isVisible());
    QCOMPARE(form.ScrollBar1->maximum(), 100);
    QCOMPARE(form.ScrollBar1->value(), 32);
    QVERIFY(form.BitBtn_rechercher->isEnabled());
    QCOMPARE(form.Document.File_size, 100);
    // The caret stays on its byte.
    QCOMPARE(form.Dump->Caret(), 34);
    // The click on Ouvrir took the focus: given back, the dump paints its caret as before.
    form.Dump->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Dump);
    QCOMPARE(Painted(form), shown);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void Tst_main_window::saveAfterAnOpenThatReadNothingGoesToTheShownFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");  // the box the open shows, none if empty; %1 stands for the path
    QTest::newRow("socket") << "socket"
                            << "Erreur de lecture du fichier :\"%1\"";
    QTest::newRow("fifo") << "fifo"
                          << "Erreur de lecture";
    QTest::newRow("2 GiB") << "big"
                           << "Fichier trop volumineux :\"%1\"";
    // The empty text means that no box may appear. The test then queues no box step, and an
    // unexpected box would fail it.
    QTest::newRow("missing") << "missing" << QString();
}

// Goes through the whole sequence: open a.bin, change a byte, search, fail to open something else,
// then save. The danger guarded against is a save that writes the edits to the name last chosen
// instead of the file they belong to.
void Tst_main_window::saveAfterAnOpenThatReadNothingGoesToTheShownFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    Temp_folder folder;
    const std::string bytes = "a.bin holds these bytes, and more.";
    const QString shown = QString::fromStdString(folder.Write("a.bin", bytes));
    const std::string failing = folder.File("failing");
    Make_unreadable_file(kind, failing);
    if (QTest::currentTestFailed())
        return;
    // Noted before the program runs and compared at the end, to show that neither the open nor the
    // save created, replaced or resized the other file.
    const QString failing_kind = Kind_of_file(failing);

    Started_program program;
    TForm1& form = program.Form();
    Modal_script script;
    Open_through_dialog(form, shown, script);
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    Click_window(form, QPoint(65, 5));  // byte 0
    // "these" begins at byte 12 of the text, and the search leaves both the resume point and the
    // scroll bar at 13. These are the values that must survive the failed open.
    script.Then<TForm_rechercher>(Searching_for(QStringLiteral("these")));
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    std::string edited = bytes;
    edited[0] = 'J';

    QString box_text, box_title;
    script.Then<QFileDialog>(
        [&](QFileDialog& dialog) { Choose_in_file_dialog(dialog, QString::fromStdString(failing)); });
    if (!text.isEmpty())
        script.Then_box(box_text, box_title);
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    if (!text.isEmpty())
        QCOMPARE(box_text, text.arg(QString::fromStdString(failing)));

    // Nothing was read: the document is the edited a.bin, its search where it was.
    QCOMPARE(std::string(reinterpret_cast<const char*>(form.Document.Bytes()), form.Document.File_size), edited);
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(13));
    QCOMPARE(form.ScrollBar1->value(), 13);
    QVERIFY(form.BitBtn_suivant->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + shown);

    // Save proposes a.bin, and confirmed as proposed writes a.bin.
    QString proposed, saved_text, saved_title;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        // value(0) gives an empty string if the dialog proposes nothing, so the comparison below
        // fails cleanly instead of reading past an empty list.
        proposed = dialog.selectedFiles().value(0);
        // accept() is a protected member of QFileDialog, so it is called by name through the
        // meta-object. Nothing is typed: the proposal itself is what gets confirmed.
        QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
    });
    script.Then_box(saved_text, saved_title);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(proposed, shown);
    QCOMPARE(saved_text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(Read_whole(shown.toStdString()), edited);
    QCOMPARE(Kind_of_file(failing), failing_kind);
}

// The program itself runs in a memory control group that cannot hold the file it opens:
// it is told so before it takes the memory, and is not ended with the user's edits.
void Tst_main_window::openRefusedForMemoryKeepsTheEditedDocumentAndItsWindow()
{
    // Half the file leaves the window (and a sanitizer's own bookkeeping) room for all else.
    constexpr off_t big = off_t{1} << 30;
    std::optional<Memory_group> group;
    // The group may hold 512 MiB and the file has 1 GiB. Where such a group cannot be made, the
    // optional stays empty and the returned reason becomes the skip message.
    const std::string why_not = Make_memory_group_here(group, static_cast<std::uint64_t>(big / 2));
    if (!group)
        QSKIP(why_not.c_str());

    Temp_folder folder;
    const std::string bytes = "a.bin holds these bytes, and more.";
    const QString shown = QString::fromStdString(folder.Write("a.bin", bytes));
    const std::string failing = folder.File("big.bin");
    // The file is sparse, so its length is 1 GiB without that much disk being written; its length
    // alone is already twice the limit.
    QCOMPARE(Make_sparse_file(failing, big), 0);

    Started_program program;
    TForm1& form = program.Form();
    Modal_script script;
    Open_through_dialog(form, shown, script);
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    Click_window(form, QPoint(65, 5));  // byte 0
    QVERIFY(script.Done());
    std::string edited = bytes;
    edited[0] = 'J';
    QVERIFY(form.BitBtn_save->isEnabled());
    const QImage before = Painted(form);

    // The process joins only now, after start-up, the edit and the first picture, so that the
    // limit bears on the failing open and not on the preparation.
    QVERIFY(group->Join());
    // Leaves the group however the test ends, a failed check included. Being declared after the
    // group, the guard also runs before the group is destroyed.
    const auto leave = qScopeGuard([&] { QVERIFY(group->Leave()); });
    QString box_text, box_title;
    script.Then<QFileDialog>(
        [&](QFileDialog& dialog) { Choose_in_file_dialog(dialog, QString::fromStdString(failing)); });
    script.Then_box(box_text, box_title);
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(box_text, QStringLiteral("Mémoire insuffisante"));
    QCOMPARE(box_title, QStringLiteral("0"));
    // No kill counted in the group means that the open was turned down by the program itself, not
    // by the kernel ending something for lack of memory.
    QCOMPARE(group->Kills(), std::uint64_t{0});

    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + shown);
    QVERIFY(form.BitBtn_save->isEnabled());
    QCOMPARE(std::string(reinterpret_cast<const char*>(form.Document.Bytes()), form.Document.File_size), edited);
    QCOMPARE(Painted(form), before);
}

void Tst_main_window::openDialogStartsAtTheRootAndAcceptsAnyName()
{
    Started_program program;
    TForm1& form = program.Form();
    QFileDialog& open = *form.OpenDialog1;
    // Qt's own dialog is needed by the tests here too: they find its parts by names such as
    // fileNameEdit and buttonBox, which a native dialog would not offer.
    QVERIFY(open.testOption(QFileDialog::DontUseNativeDialog));
    // AnyFile lets a name be confirmed that does not exist. With ExistingFile the dialog would
    // keep the user in it, and the missing-file cases could not come about.
    QCOMPARE(open.fileMode(), QFileDialog::AnyFile);
    QCOMPARE(open.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open.nameFilters(), QStringList{QStringLiteral("Tous les fichiers (*)")});
    QFileDialog& save = *form.SaveDialog1;
    QVERIFY(save.testOption(QFileDialog::DontUseNativeDialog));
    // The dialog asks no question of its own before an existing file is replaced, so saving onto
    // the shown file goes from the confirmation straight to the result box.
    QVERIFY(save.testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(save.acceptMode(), QFileDialog::AcceptSave);

    // Whatever folder the user went to last time, the dialog comes up at the root again.
    Temp_folder folder;
    Modal_script script;
    QString first_folder, second_folder;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        first_folder = dialog.directory().absolutePath();
        // Moves the dialog elsewhere and then cancels. The second step must find the root again,
        // so even a folder left behind by a cancelled dialog is not kept.
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        dialog.reject();
    });
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        second_folder = dialog.directory().absolutePath();
        dialog.reject();
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(first_folder, QDir::rootPath());
    QCOMPARE(second_folder, QDir::rootPath());
}

void Tst_main_window::openOfAFolderNameReadsNothing()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    // A folder's name is not a file: the dialog enters the folder, and a name then
    // confirmed that does not exist reads nothing.
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        Choose_in_file_dialog(dialog, QString::fromStdString(folder.Path()));
        // Still visible after the folder's name is confirmed: that confirmation only moved the
        // dialog. The second name then closes it, and File_loaded becomes true with nothing read.
        QVERIFY(dialog.isVisible());
        Choose_in_file_dialog(dialog, QString::fromStdString(folder.File("absent")));
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QVERIFY(form.Document.File_loaded);
    QVERIFY(!form.ScrollBar1->isVisible());
}

void Tst_main_window::secondOpenAfterAnEditKeepsSaveAndResetsTheView()
{
    Temp_folder folder;
    // The greeting's 19 bytes and 500 letters make 519, enough to scroll to 320 further down. The
    // second file's 40 bytes could not hold that position.
    const QString first = QString::fromStdString(folder.Write("first.txt", "hello, hello, hello" + Letters(500)));
    const QString second = QString::fromStdString(folder.Write("second.txt", Letters(40)));
    Started_program program;
    TForm1& form = program.Form();
    Modal_script script;
    Open_through_dialog(form, first, script);
    // Change byte 0 by a click on its code.
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    Click_window(form, QPoint(65, 5));
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'J'});
    // Search "llo" so that Suivant is enabled, then scroll.
    script.Then<TForm_rechercher>(Searching_for(QStringLiteral("llo")));
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(form.BitBtn_suivant->isEnabled());
    // Moves the view far from the search hit, so that the 0 expected after the second open has to
    // come from a reset.
    form.ScrollBar1->setValue(320);

    Open_through_dialog(form, second, script);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + second);
    QCOMPARE(form.ScrollBar1->value(), 0);
    QCOMPARE(form.ScrollBar1->maximum(), 40);
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.Document.Search_resume);
    // The modified flag and the Enregistrer button stay on after the second open although its
    // bytes are unedited, while the search state is cleared. The two are expected to behave
    // differently.
    QVERIFY(form.BitBtn_save->isEnabled());
    QVERIFY(form.Document.File_modified);
}

void Tst_main_window::aCompletionListLeftOpenDoesNotEatTheNextClick()
{
    Temp_folder folder;
    const QString path = QString::fromStdString(folder.Write("abc.txt", "ABC"));
    // A second name beginning with "ab" gives the completer two matches for what is typed.
    folder.Write("abd.txt", "ABD");
    Started_program program;
    TForm1& form = program.Form();
    bool listed = false;
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_box);
        name_box->setFocus();
        // Typing the start of a name brings up the completion list ...
        QTest::keyClicks(name_box, QString::fromStdString(folder.Path()) + "/ab");
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        // Set only after the list has been seen, so the test cannot pass without having gone
        // through the case it is about.
        listed = true;
        // ... and the name is confirmed while it is still up.
        Choose_in_file_dialog(dialog, path);
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QVERIFY(listed);
    QCOMPARE(form.Document.File_size, 3);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // The next click on a byte is the window's.
    int dialogs = 0;
    Modal_script clicking;
    clicking.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        ++dialogs;
        dialog.close();
    });
    Click_window(form, QPoint(65, 5));
    // A popup left behind would swallow the first click and the count would be 0. One click must
    // be enough to bring up the change dialog.
    QCOMPARE(dialogs, 1);
}

// Qt treats "[*]" in a window title as the place of its modified mark and drops it from what is
// shown. The check therefore reads the native window's title, as windowTitle() would only give
// back the text as it was set.
void Tst_main_window::captionShowsAPathExactly()
{
    Opened_program opened("x", "odd [*] name é.bin");
    TForm1& form = opened.Form();
    const QString path = opened.path;
    QCOMPARE(form.Document.File_size, 1);
    QCOMPARE(form.windowHandle()->title(), QStringLiteral("Quorvel:") + path);
}

namespace {

// Whether the file dialog's own Open or Save button would take the name in the box.
bool Accept_button_enabled(QFileDialog& dialog)
{
    // The button's role follows the dialog's mode, Open or Save. A box or button that cannot be
    // found gives false, which fails the caller's check.
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = buttons
                              ? buttons->button(dialog.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                                               : QDialogButtonBox::Save)
                              : nullptr;
    return accept && accept->isEnabled();
}

// Types `text` into a file dialog's name box key by key, as a user does, and confirms it
// with Enter.
void Type_in_file_dialog(QFileDialog& dialog, const QString& text)
{
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name_box);
    name_box->setFocus();
    // Selects the whole of what the dialog proposes, so that the typed text replaces it instead of
    // being added to it.
    QTest::keyClick(name_box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name_box, text);
    QCOMPARE(name_box->text(), text);
    // A completion list that came up while typing is closed first, as a user would.
    if (QWidget* list = QApplication::activePopupWidget())
        QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(Accept_button_enabled(dialog));
    // Does not check that the dialog closed; the caller does so where it matters.
    QTest::keyClick(name_box, Qt::Key_Return);
}

}  // namespace

void Tst_main_window::aNameWithQuotesIsTakenLiterally_data()
{
    QTest::addColumn<bool>("full_path");      // typed as a full path with the dialog at the root, else
                                              // as a name with the dialog in the file's folder
    QTest::addColumn<bool>("quoted_beside");  // a file named quoted lies beside it
    QTest::addColumn<QString>("name");
    // Quotation marks are legal in a file name, but Qt's file dialog uses them to separate several
    // names in its box. Read that way, this name would come down to the word between the marks.
    const QString name = QStringLiteral("a \"quoted\" name.bin");
    QTest::newRow("full path") << true << false << name;
    QTest::newRow("full path, quoted beside") << true << true << name;
    QTest::newRow("name in its folder") << false << false << name;
    QTest::newRow("name in its folder, quoted beside") << false << true << name;
    // Qt reads nothing but the folder itself in these.
    QTest::newRow("empty quotes, full path") << true << false << QStringLiteral("two \"\" marks.bin");
    QTest::newRow("empty quotes, name in its folder") << false << false << QStringLiteral("\"\"");
    QTest::newRow("one quote, name in its folder") << false << false << QStringLiteral("\"");
}

void Tst_main_window::aNameWithQuotesIsTakenLiterally()
{
    QFETCH(bool, full_path);
    QFETCH(bool, quoted_beside);
    QFETCH(QString, name);

    Temp_folder folder;
    const std::string bytes = "the bytes of a quoted name";
    const QString path = QString::fromStdString(folder.Write(name.toStdString(), bytes));
    if (quoted_beside)
        folder.Write("quoted", "kept");
    const QString folder_path = QString::fromStdString(folder.Path());
    // Qt would read the name as "quoted" in the folder the dialog shows, the root at first.
    const bool quoted_at_root = QFileInfo::exists(QStringLiteral("/quoted"));
    const auto remove_made_at_root = qScopeGuard([quoted_at_root] {
        if (!quoted_at_root)
            QFile::remove(QStringLiteral("/quoted"));
    });
    // Shared by the open and the first save, so both dialogs are given the name in the same way.
    // The last check demands that a single Return was enough to close the dialog.
    const auto type_the_name = [&](QFileDialog& dialog) {
        if (!full_path)
            dialog.setDirectory(folder_path);
        Type_in_file_dialog(dialog, full_path ? path : name);
        QVERIFY(!dialog.isVisible());
    };

    Started_program program;
    TForm1& form = program.Form();
    Modal_script script;
    script.Then<QFileDialog>(type_the_name);
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(form.Document.File_size, int(bytes.size()));
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + path);

    // Saved once with the name typed again, once as proposed.
    std::string edited = bytes;
    edited[0] = 'J';
    QString text, title, proposed;
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    script.Then<QFileDialog>(type_the_name);
    script.Then_box(text, title);
    Click_window(form, QPoint(65, 5));  // byte 0
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(Read_whole(path.toStdString()), edited);

    edited[1] = 'K';
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("K")); });
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_box);
        // Joins the folder shown with the text in the box; a text that is already an absolute path
        // would come back unchanged.
        proposed = dialog.directory().absoluteFilePath(name_box->text());
        QVERIFY(Accept_button_enabled(dialog));
        name_box->setFocus();
        QTest::keyClick(name_box, Qt::Key_Return);
    });
    script.Then_box(text, title);
    // The codes of neighbouring bytes lie 24 pixels apart in the dump, so byte 1 is hit at x 89.
    // Changing another byte lets the second save be told from the first.
    Click_window(form, QPoint(65 + 24, 5));  // byte 1
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(proposed, path);
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(Read_whole(path.toStdString()), edited);

    // Nothing else was written, beside it or in the folder the dialog came up in.
    const QStringList expected = quoted_beside ? QStringList{name, QStringLiteral("quoted")} : QStringList{name};
    // Hidden and system entries are listed too, so a temporary copy left by a save would be found.
    // Sorting by name puts the quoted name before "quoted", the order in which the expected list
    // is written.
    QCOMPARE(
        QDir(folder_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    if (quoted_beside)
        QCOMPARE(Read_whole(folder.File("quoted")), std::string("kept"));
    // If such a file was there before the test, its presence proves nothing and the check lets it
    // pass.
    QVERIFY(quoted_at_root || !QFileInfo::exists(QStringLiteral("/quoted")));
}

namespace {

// The path a file dialog proposes: the folder it shows and the name in its box.
QString Proposed_path(QFileDialog& dialog)
{
    // Works out what confirming without typing would choose. A dialog without the name box gives
    // an empty path, which matches no expected one.
    auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name_box ? dialog.directory().absoluteFilePath(name_box->text()) : QString();
}

}  // namespace

void Tst_main_window::secondOpenProposesThePathLastConfirmed_data()
{
    QTest::addColumn<bool>("exists");  // whether the name first confirmed was a file
    QTest::newRow("a file read") << true;
    QTest::newRow("a name that was missing") << false;
}

// Confirms abc.bin once, then opens the dialog again and presses Return without typing. The name
// must be proposed again even in the row where the first try found no file.
void Tst_main_window::secondOpenProposesThePathLastConfirmed()
{
    QFETCH(bool, exists);
    Temp_folder folder;
    const QString folder_path = QString::fromStdString(folder.Path());
    const QString path = QString::fromStdString(folder.File("abc.bin"));
    if (exists)
        folder.Write("abc.bin", "ABC");
    Started_program program;
    TForm1& form = program.Form();

    // The user browses to the folder and types the bare name.
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(folder_path);
        Type_in_file_dialog(dialog, QStringLiteral("abc.bin"));
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QVERIFY(form.Document.File_loaded);
    // Only an open that read something shows the scroll bar, so this one check serves both rows.
    QCOMPARE(form.ScrollBar1->isVisible(), exists);

    // The file is there now, and longer; Ouvrir then Return alone reads it again.
    folder.Write("abc.bin", "ABCDEFGH");
    QString proposed;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        proposed = Proposed_path(dialog);
        auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_box);
        QCOMPARE(name_box->text(), QStringLiteral("abc.bin"));
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        name_box->setFocus();
        QTest::keyClick(name_box, Qt::Key_Return);
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(proposed, path);
    // Eight bytes and not three: the file was read again from disk, and what was shown from the
    // first open was not kept.
    QCOMPARE(form.Document.File_size, 8);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + path);
}

// The two dialogs remember different things. After a.bin-like edits to a shown file and a missing
// name confirmed in Ouvrir, Enregistrer must propose the file the bytes came from, while Ouvrir
// proposes the name last confirmed. The edit is needed to enable Enregistrer at all.
void Tst_main_window::saveProposesTheShownFileNotTheNameLastConfirmed()
{
    Opened_program opened(Letters(40));
    TForm1& form = opened.Form();
    const QString shown = opened.path;
    const QString missing = QString::fromStdString(opened.folder.File("absent.bin"));
    Modal_script script;
    Open_through_dialog(form, missing, script);
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("J")); });
    Click_window(form, QPoint(65, 5));
    QString proposed_save, proposed_open;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        proposed_save = Proposed_path(dialog);
        dialog.reject();
    });
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        proposed_open = Proposed_path(dialog);
        dialog.reject();
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(proposed_save, shown);
    QCOMPARE(proposed_open, missing);
}

void Tst_main_window::aboutShowsTheAboutBoxAndChangesNothing()
{
    Started_program program;
    TForm1& form = program.Form();
    int shown = 0;
    Modal_script script;
    // Two equal steps for two clicks: the box must come up a second time after having been closed.
    for (int time = 0; time < 2; ++time)
        script.Then<TForm_About_help>([&](TForm_About_help& about) {
            ++shown;
            about.close();
        });
    QTest::mouseClick(form.BitBtn_About, Qt::LeftButton);
    QTest::mouseClick(form.BitBtn_About, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(shown, 2);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
    QVERIFY(!form.Document.File_loaded);
    QVERIFY(!form.BitBtn_rechercher->isEnabled());
    QCOMPARE(program.beeps, 0);
}

void Tst_main_window::qtTextsAreFrench()
{
    // As started, the program already speaks French in Qt's own texts.
    {
        QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Cancel);
        // The ampersand of the access key is removed before comparing, since it is not part of the
        // word and its place may vary.
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Annuler"));
    }
    // Qt's own French translation is there to load, whatever the system's language.
    QTranslator french;
    QVERIFY(french.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Qt asks the translator installed last first, so this one answers before whatever the program
    // installed at its start.
    QVERIFY(QApplication::installTranslator(&french));
    QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Cancel);
    // The caption is fetched while the translator is still installed. It is then removed before
    // the comparison, so that a failure there does not leave it in the application.
    const QString cancel = box.button(QMessageBox::Cancel)->text();
    QApplication::removeTranslator(&french);
    QCOMPARE(QString(cancel).remove(u'&'), QStringLiteral("Annuler"));
}

// Asks Qt's accessibility layer what a screen reader would be told. The main window must report
// the role of a window and its caption as name, while the search window must still report itself
// as a dialog.
void Tst_main_window::aScreenReaderReadsAWindowNamedByItsCaption()
{
    Started_program program;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&program.Form());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Quorvel"));
    // A dialog stays a dialog.
    QCOMPARE(QAccessible::queryAccessibleInterface(&program.windows->Form_rechercher)->role(), QAccessible::Dialog);
}

QUORVEL_TEST_MAIN(Tst_main_window)
#include "tst_main_window.moc"
