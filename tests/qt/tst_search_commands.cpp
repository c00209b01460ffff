// Rechercher, Suivant and Á propos from end to end: the main window's buttons, the real
// dialogs, the document and the view it scrolls.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QList>
#include <QTest>

#include <optional>
#include <string>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "view/Page_layout.h"

namespace {

using namespace std::string_literals;

// What the search dialog's user does once it is up.
enum class Ending { Enter, Close_box };

// A step for the search dialog: replaces its text by `text` as typed, then ends it.
std::function<void(TForm_rechercher&)> Answer(const QString& text, Ending ending = Ending::Enter)
{
    // Captures by value, because the step runs after Answer has returned and its parameters are
    // gone.
    return [text, ending](TForm_rechercher& dialog) {
        // The focus widget is only meaningful once the dialog is active. If that never happens the
        // dialog is closed, so that the click which opened it can return.
        if (!QTest::qWaitForWindowActive(&dialog)) {
            dialog.close();
            return;
        }
        // Types into whatever has the focus rather than naming the edit box, so the tests also
        // depend on the dialog putting the focus there itself.
        QWidget* edit = QApplication::focusWidget();
        // The dialog keeps its text between uses, so the old text is selected and deleted before
        // typing.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        Type_text(edit, text);
        if (ending == Ending::Enter)
            QTest::keyClick(edit, Qt::Key_Return);
        if (dialog.isVisible())
            dialog.close();  // the close box; also what ends a dialog that Enter left up
    };
}

// A file of these bytes opened in a fresh program.
struct Opened {
    explicit Opened(const std::string& bytes)
    {
        path = Open_bytes(program, folder, bytes, "data.bin");
        // A check that fails inside a helper ends only that helper, and a constructor has no
        // result to return. The outcome is therefore kept in `opened`, which tests verify before
        // they touch the form.
        opened = !QTest::currentTestFailed() && program.Form().ScrollBar1->isVisible();
    }
    TForm1& Form() { return program.Form(); }

    // Declared before `program`, so it is built first and destroyed last: the folder outlives the
    // program that has its file open.
    Temp_folder folder;
    QString path;
    Started_program program;
    bool opened = false;
};

// Presses Rechercher, answers the dialog, and reports whether it came up as expected.
bool Search(TForm1& form, const QString& text, Ending ending = Ending::Enter)
{
    Modal_script script;
    script.Then<TForm_rechercher>(Answer(text, ending));
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    // Reports only on the dialog, not on whether the text was found. Returning a bool lets the
    // caller wrap the call in QVERIFY, which then ends the test itself and not just this helper.
    return script.Done() && script.Unexpected().isEmpty();
}

// A file of 40 capital letters with "xy" only at bytes 15 and 16: the match's first
// character ends one line, its second starts the next.
std::string Xy_across_lines()
{
    std::string bytes = Letters(40);
    bytes[15] = 'x';
    bytes[16] = 'y';
    return bytes;
}

}  // namespace

// For a match at index i, the tests expect Rechercher to set the bar to i + 1 and Suivant to set
// it to i, while both leave Search_resume at i + 1. A slot ending in _data supplies the rows of
// the slot with the same name before that ending.
class Tst_search_commands : public QObject {
    Q_OBJECT

private slots:
    void firstSearch_data();
    void firstSearch();
    void searchThenNext_data();
    void searchThenNext();
    void matchAcrossLinesShowsThePageFromThePosition();
    void searchThatFindsNothingChangesNothing();
    void closeBoxSearchesNothing();
    void enterWithAnEmptyBoxDoesNothing();
    void nextUsesTheTextLeftInTheDialog();
    void nextWithATextOutsideTheSetStartsOver();
    void dialogComesBackWithTheLastText();
    void aLongTextIsSearchedWhole_data();
    void aLongTextIsSearchedWhole();
    void aboutChangesNothing_data();
    void aboutChangesNothing();
};

void Tst_search_commands::firstSearch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");  // -1: nothing found

    QTest::newRow("bc in abcabc") << QByteArray("abcabc") << "bc" << 2;
    QTest::newRow("case counts: BC") << QByteArray("abcABC") << "BC" << 5;
    QTest::newRow("case counts: bc") << QByteArray("abcABC") << "bc" << 2;
    QTest::newRow("no such case") << QByteArray("abcabc") << "BC" << -1;
    QTest::newRow("match ends on the last byte") << QByteArray("abc") << "bc" << 2;
    QTest::newRow("longer than the file") << QByteArray("ab") << "abc" << -1;
    // The explicit length keeps the bytes after the zero, where the constructor would otherwise
    // stop. The search ends at the zero byte, so "CD" is not found although it is in the file.
    QTest::newRow("text after a zero byte") << QByteArray("AB\0CD", 5) << "CD" << -1;
    QTest::newRow("first byte zero") << QByteArray("\0abc", 4) << "abc" << -1;
    QTest::newRow("euro sign is code 0x80") << QByteArray("a\x80z") << QString::fromUtf8("€z") << 2;
    QTest::newRow("accented letter") << QByteArray("caf\xE9") << QString::fromUtf8("é") << 4;
    QTest::newRow("character outside the set") << QByteArray("a?b") << QString::fromUtf8("中") << -1;
    // Dropping the unknown character would leave "a", which matches at index 0 and would give 1.
    QTest::newRow("outside the set, with a match around it") << QByteArray("abc") << QString::fromUtf8("a中") << -1;
}

void Tst_search_commands::firstSearch()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, position);
    Opened file(bytes.toStdString());
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(form.BitBtn_rechercher->isEnabled());
    // Opening a file enables Rechercher alone; Suivant has to wait for a first match.
    QVERIFY(!form.BitBtn_suivant->isEnabled());

    QVERIFY(Search(form, text));
    if (position < 0) {
        QCOMPARE(form.ScrollBar1->value(), 0);
        QVERIFY(!form.BitBtn_suivant->isEnabled());
        QVERIFY(!form.Document.Search_resume);
    } else {
        // One past the match's start.
        QCOMPARE(form.ScrollBar1->value(), position);
        QVERIFY(form.BitBtn_suivant->isEnabled());
        QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(position));
    }
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + file.path);
    QCOMPARE(file.program.beeps, 0);
}

void Tst_search_commands::aLongTextIsSearchedWhole_data()
{
    // 40,000 characters: 32,767 'a' (as far as a line edit goes by default), then 'b's.
    const std::string text = std::string(32767, 'a') + std::string(40000 - 32767, 'b');
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");   // pasted from the clipboard, else set as the box's text
    QTest::addColumn<int>("position");  // -1: nothing found
    // A box that cut the text at 32,767 characters would search for the 'a's alone and match at
    // index 0. The whole text needs a 'b' where this file has 'c', so it must not be found.
    const QByteArray only_its_start = QByteArray::fromStdString(std::string(32767, 'a') + "c");
    // The two leading 'z's put the match at index 2, hence position 3 in the row below.
    const QByteArray whole = QByteArray::fromStdString("zz" + text + "z");
    QTest::newRow("only its start occurs, set") << only_its_start << QString::fromStdString(text) << false << -1;
    QTest::newRow("only its start occurs, pasted") << only_its_start << QString::fromStdString(text) << true << -1;
    QTest::newRow("whole text occurs, pasted") << whole << QString::fromStdString(text) << true << 3;
}

void Tst_search_commands::aLongTextIsSearchedWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(int, position);
    Opened file(bytes.toStdString());
    QVERIFY(file.opened);
    TForm1& form = file.Form();

    QString in_the_box;
    Modal_script script;
    script.Then<TForm_rechercher>([&](TForm_rechercher& dialog) {
        QLineEdit* edit = dialog.Edit_chaine_a_rechercher;
        if (pasted) {
            QApplication::clipboard()->setText(text);
            // Selecting everything first makes the paste replace the box's text instead of adding
            // to it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            edit->setText(text);
        }
        // Read before Return is pressed and compared after the dialog has gone, since a failed
        // check inside the step would leave only the lambda.
        in_the_box = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog.isVisible())
            dialog.close();
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    // Comparing the length first makes a cut text fail with two short numbers rather than two huge
    // strings.
    QCOMPARE(in_the_box.size(), qsizetype(40000));
    QCOMPARE(in_the_box, text);
    if (position < 0) {
        QCOMPARE(form.ScrollBar1->value(), 0);
        QVERIFY(!form.BitBtn_suivant->isEnabled());
        QVERIFY(!form.Document.Search_resume);
    } else {
        QCOMPARE(form.ScrollBar1->value(), position);
        QVERIFY(form.BitBtn_suivant->isEnabled());
        QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(position));
    }
    // Suivant, from byte 1 and away from the top, searches for the same whole text.
    form.Document.Search_resume = 1;
    // In the rows that find nothing, Suivant is still disabled and would ignore the click.
    form.BitBtn_suivant->setEnabled(true);
    form.ScrollBar1->setValue(100);
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    // With a match at 2, position is 3 and Suivant shows 2. Without one the bar stays at 100,
    // whereas a cut text would wrap round, match at byte 0 and move it there.
    QCOMPARE(form.ScrollBar1->value(), position < 0 ? 100 : position - 1);
}

void Tst_search_commands::searchThenNext_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("positions");  // after Rechercher, then after each Suivant

    // Matches are at 1 and 4: 1 + 1 = 2 for Rechercher, then 4, back to 1, and 4 again.
    QTest::newRow("bc in abcabc") << QByteArray("abcabc") << "bc" << QList<int>{2, 4, 1, 4};
    // Resuming one byte past the match's start, not past its end, lets matches overlap. They start
    // at 0, 1 and 2, so Rechercher gives 0 + 1 = 1, then Suivant gives 1, 2, 0 after wrapping, and
    // 1.
    QTest::newRow("overlapping aa in aaaa") << QByteArray("aaaa") << "aa" << QList<int>{1, 1, 2, 0, 1};
    // After the match at 2 the search resumes at 3, the length of the file. Nothing is left there,
    // so each Suivant wraps to the same match.
    QTest::newRow("only match on the last byte") << QByteArray("abc") << "c" << QList<int>{3, 2, 2};
    QTest::newRow("xy across a line end")
        << QByteArray::fromStdString(Xy_across_lines()) << "xy" << QList<int>{16, 15, 15};
    // The second "ab" lies behind the zero byte and is never reached, so Suivant keeps returning
    // to index 0.
    QTest::newRow("stops at a zero byte") << QByteArray("ab\0ab", 5) << "ab" << QList<int>{1, 0, 0};
}

void Tst_search_commands::searchThenNext()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QList<int>, positions);
    Opened file(bytes.toStdString());
    QVERIFY(file.opened);
    TForm1& form = file.Form();

    QVERIFY(Search(form, text));
    QCOMPARE(form.ScrollBar1->value(), positions.front());
    // Starts at 1 because the first entry belongs to Rechercher.
    for (qsizetype i = 1; i < positions.size(); ++i) {
        QVERIFY(form.BitBtn_suivant->isEnabled());
        QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
        QCOMPARE(form.ScrollBar1->value(), positions[i]);
    }
    QVERIFY(form.BitBtn_suivant->isEnabled());
    QCOMPARE(file.program.beeps, 0);
}

void Tst_search_commands::matchAcrossLinesShowsThePageFromThePosition()
{
    // What the dump shows at the top and one line down, reached by the scroll bar itself.
    Opened reference(Xy_across_lines());
    QVERIFY(reference.opened);
    const QImage from_byte_0 = Dump_area(reference.Form());
    reference.Form().ScrollBar1->setFocus();
    // One step of the bar moves by one line of 16 bytes, which gives the reference picture without
    // any search.
    QTest::keyClick(reference.Form().ScrollBar1, Qt::Key_Down);
    QCOMPARE(reference.Form().ScrollBar1->value(), 16);
    const QImage from_byte_16 = Dump_area(reference.Form());
    // If both pictures were alike, the comparisons below would prove nothing.
    QVERIFY(from_byte_0 != from_byte_16);

    Opened file(Xy_across_lines());
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "xy"));
    QCOMPARE(form.ScrollBar1->value(), 16);
    QCOMPARE(Page_start(form.ScrollBar1->value()), 16);
    // The match's first character, on the line above, is not on screen.
    QVERIFY(Dump_area(form) == from_byte_16);

    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    QCOMPARE(form.ScrollBar1->value(), 15);
    // Bar value 15 lies inside the first line, so the page goes back to byte 0 and both characters
    // of the match are on it.
    QCOMPARE(Page_start(form.ScrollBar1->value()), 0);
    QVERIFY(Dump_area(form) == from_byte_0);
}

void Tst_search_commands::searchThatFindsNothingChangesNothing()
{
    // After a match, a search for a text found only past the zero byte leaves the view,
    // Suivant and the place Suivant goes on from.
    Opened file("xxABxx\0CD"s);
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "xx"));
    QCOMPARE(form.ScrollBar1->value(), 1);
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    QCOMPARE(form.ScrollBar1->value(), 4);
    const QImage before = Dump_area(form);

    QVERIFY(Search(form, "CD"));
    QCOMPARE(form.ScrollBar1->value(), 4);
    QVERIFY(form.BitBtn_suivant->isEnabled());
    // Still 5, from the match at 4. A Rechercher that finds nothing leaves the resume point alone,
    // unlike a Suivant that finds nothing, which sets it to 0.
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(5));
    QVERIFY(Dump_area(form) == before);
    QCOMPARE(file.program.beeps, 0);
}

void Tst_search_commands::closeBoxSearchesNothing()
{
    Opened file("abcabc");
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "bc", Ending::Close_box));
    // "bc" occurs in the file, so a search run on closing would show 2 here.
    QCOMPARE(form.ScrollBar1->value(), 0);
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.Document.Search_resume);
}

void Tst_search_commands::enterWithAnEmptyBoxDoesNothing()
{
    Opened file("abcabc");
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    bool still_up_after_enter = false;
    Modal_script script;
    script.Then<TForm_rechercher>([&](TForm_rechercher& dialog) {
        if (QTest::qWaitForWindowActive(&dialog)) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Recorded inside the step, because the dialog is closed right after and its state
            // could not be checked later.
            still_up_after_enter = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        }
        // Closes the dialog in every case, since Enter on an empty box is expected to leave it up
        // and the click that opened it would not return.
        dialog.close();
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    QVERIFY(still_up_after_enter);
    QCOMPARE(form.ScrollBar1->value(), 0);
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.Document.Search_resume);
}

void Tst_search_commands::nextUsesTheTextLeftInTheDialog()
{
    Opened file("abcabc");
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "bc"));
    QCOMPARE(form.ScrollBar1->value(), 2);
    // Edited, then closed without Chercher: no search now, but Suivant takes the new text.
    QVERIFY(Search(form, "ca", Ending::Close_box));
    QCOMPARE(form.ScrollBar1->value(), 2);
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    QCOMPARE(form.ScrollBar1->value(), 2);  // "ca" at index 2, at or after the resume point
    // The bar was at 2 before the click as well, so it is the move of the resume point from 2 to 3
    // that proves Suivant found "ca". With the old text "bc" it would have gone on to 4.
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(3));
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    QCOMPARE(form.ScrollBar1->value(), 2);  // no other "ca": over again, the same one
}

void Tst_search_commands::nextWithATextOutsideTheSetStartsOver()
{
    Opened file("abcabc");
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "bc"));
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(2));
    // A text that cannot occur finds nothing, and like any search that found nothing,
    // the next one starts over from the top.
    QVERIFY(Search(form, QString::fromUtf8("bc中"), Ending::Close_box));
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    // The view stays where it was although the resume point is reset.
    QCOMPARE(form.ScrollBar1->value(), 2);
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(0));
    // Puts "bc" back without searching, so the resume point is still 0 when Suivant is pressed.
    QVERIFY(Search(form, "bc", Ending::Close_box));
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    // From 0 the first "bc" is at 1. Had the resume point stayed at 2, this would be 4.
    QCOMPARE(form.ScrollBar1->value(), 1);
}

void Tst_search_commands::dialogComesBackWithTheLastText()
{
    Opened file("abcabc");
    QVERIFY(file.opened);
    TForm1& form = file.Form();
    QVERIFY(Search(form, "bc"));

    QString shown;
    Modal_script script;
    script.Then<TForm_rechercher>([&](TForm_rechercher& dialog) {
        // Read before any key is pressed, so it is the text the dialog came up with.
        shown = dialog.Edit_chaine_a_rechercher->text();
        if (QTest::qWaitForWindowActive(&dialog))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Chercher, same text
        if (dialog.isVisible())
            dialog.close();
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(shown, QString("bc"));
    // Rechercher starts from the top again.
    QCOMPARE(form.ScrollBar1->value(), 2);
    // Going on from the earlier resume point would have matched at 4 and left 5 here.
    QCOMPARE(form.Document.Search_resume, std::optional<std::int64_t>(2));
}

void Tst_search_commands::aboutChangesNothing_data()
{
    QTest::addColumn<bool>("with_file");
    QTest::newRow("before any file") << false;
    QTest::newRow("after a search") << true;
}

void Tst_search_commands::aboutChangesNothing()
{
    QFETCH(bool, with_file);
    // Optionals let each row start only the program it needs. The one that is filled lives to the
    // end of the test, which keeps the `form` reference below valid.
    std::optional<Opened> file;
    std::optional<Started_program> fresh;
    if (with_file)
        file.emplace(Xy_across_lines());
    else
        fresh.emplace();
    TForm1& form = with_file ? file->Form() : fresh->Form();
    if (with_file) {
        QVERIFY(file->opened);
        // Leaves the bar and the resume point at 16, values that differ from those of a freshly
        // opened file, so a reset by the dialog would show.
        QVERIFY(Search(form, "xy"));
    }
    const QString caption = form.windowTitle();
    const bool scroll_shown = form.ScrollBar1->isVisible();
    const int value = form.ScrollBar1->value();
    const QList<bool> enabled = {form.BitBtn_Ouvrir->isEnabled(), form.BitBtn_save->isEnabled(),
                                 form.BitBtn_rechercher->isEnabled(), form.BitBtn_suivant->isEnabled(),
                                 form.BitBtn_About->isEnabled()};
    const auto resume = form.Document.Search_resume;
    const QImage dump = Dump_area(form);

    // The second round checks that the dialog can be shown again after it has been closed.
    for (int time = 0; time < 2; ++time) {
        bool shown = false;
        Modal_script script;
        script.Then<TForm_About_help>([&](TForm_About_help& about) {
            shown = about.isVisible();
            about.close();
        });
        QTest::mouseClick(form.BitBtn_About, Qt::LeftButton);
        QVERIFY(script.Done());
        QCOMPARE(script.Unexpected(), QStringList());
        QVERIFY(shown);
    }

    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(form.ScrollBar1->isVisible(), scroll_shown);
    QCOMPARE(form.ScrollBar1->value(), value);
    const QList<bool> enabled_after = {form.BitBtn_Ouvrir->isEnabled(), form.BitBtn_save->isEnabled(),
                                       form.BitBtn_rechercher->isEnabled(), form.BitBtn_suivant->isEnabled(),
                                       form.BitBtn_About->isEnabled()};
    QCOMPARE(enabled_after, enabled);
    QCOMPARE(form.Document.Search_resume, resume);
    QVERIFY(Dump_area(form) == dump);
    if (with_file) {
        // and Suivant goes on from where it was
        QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
        // No "xy" starts at or after the resume point 16, so Suivant wraps to the match at 15.
        QCOMPARE(form.ScrollBar1->value(), 15);
    }
}

// The test class is declared in this .cpp file, so its moc output has to be included below for the
// meta-object code to be compiled.
QUORVEL_TEST_MAIN(Tst_search_commands)
#include "tst_search_commands.moc"
