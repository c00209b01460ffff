// The Rechercher and Suivant commands of the main window, driven through the search dialog.
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "Quorvel_test_support.h"
#include "Temp_folder.h"

namespace {

// Tests how searching moves the dump, using the scroll bar's value as the main evidence. Every
// test writes its bytes to a temporary folder, opens them in a fresh program through the open
// dialog, then drives the search with real clicks. For a match at index i, Rechercher sets the bar
// to i + 1 and Suivant sets it to i, so the two give different numbers for the same match. Dialog
// steps are queued in a Modal_script before the click that brings the dialog up, because Done() is
// checked as soon as that click returns.
void Open_bytes(Started_program& program, Temp_folder& folder, const std::string& bytes)
{
    Modal_script script;
    Open_through_dialog(program.Form(), QString::fromStdString(folder.Write("shown.bin", bytes)), script);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
}

// Presses Rechercher, types `text` in place of the dialog's text and presses Chercher.
void Search(TForm1& form, const QString& text)
{
    Modal_script script;
    script.Then<TForm_rechercher>([&](TForm_rechercher& dialog) {
        dialog.Edit_chaine_a_rechercher->clear();
        Type_text(dialog.Edit_chaine_a_rechercher, text);
        QTest::mouseClick(dialog.BitBtn_chercher, Qt::LeftButton);
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
}

void Next(TForm1& form)
{
    Modal_script script;  // Suivant shows no dialog
    // A click on a disabled button does nothing, so without this check a later comparison could
    // pass on a bar that simply never moved.
    QVERIFY(form.BitBtn_suivant->isEnabled());
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    QCOMPARE(script.Unexpected(), QStringList());
}

QImage Dump_area(TForm1& form)
{
    return Painted(form).copy(0, 0, 699, 466);
}

}  // namespace

// QTest runs the private slots as tests, except that whatASearchFinds_data only supplies rows to
// whatASearchFinds. The pair is matched by name, so rename both together.
class Tst_main_window_search : public QObject {
    Q_OBJECT

private slots:
    void searchThenNextWrapsAround();
    void aMatchInColumn15ShowsTheNextLine();
    void whatASearchFinds_data();
    void whatASearchFinds();
    void aSearchThatFindsNothingChangesNothing();
    void closingTheDialogSearchesNothing();
    void nextTakesTheTextNowInTheDialog();
};

void Tst_main_window_search::searchThenNextWrapsAround()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, "abcabc");
    Search(form, QStringLiteral("bc"));
    QCOMPARE(form.ScrollBar1->value(), 2);
    QVERIFY(form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.BitBtn_suivant->testAttribute(Qt::WA_TransparentForMouseEvents));
    Next(form);
    // "bc" is at 1 and 4. Rechercher gave 1 + 1 = 2, Suivant now gives 4, and the next press finds
    // nothing further and wraps within that same press to 1.
    QCOMPARE(form.ScrollBar1->value(), 4);
    Next(form);
    QCOMPARE(form.ScrollBar1->value(), 1);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void Tst_main_window_search::aMatchInColumn15ShowsTheNextLine()
{
    std::string bytes = Letters(40);
    // With 16 bytes to a line, 'x' falls in the last column of the first line and 'y' in the first
    // column of the second.
    bytes[15] = 'x';
    bytes[16] = 'y';
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, bytes);
    const QImage top = Dump_area(form);
    Search(form, QStringLiteral("xy"));
    QCOMPARE(form.ScrollBar1->value(), 16);
    // The page starts at byte 16: the line that was second is now first.
    QCOMPARE(Dump_area(form).copy(0, 0, 699, 20), top.copy(0, 20, 699, 20));
    Next(form);
    // Byte 15 belongs to the first line, so the page starts at byte 0 again and must equal the
    // picture taken before the search.
    QCOMPARE(form.ScrollBar1->value(), 15);
    QCOMPARE(Dump_area(form), top);
}

void Tst_main_window_search::whatASearchFinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");  // -1: nothing found
    QTest::newRow("accented letter, by its 8-bit code") << QByteArray("caf\xE9!") << QStringLiteral("é!") << 4;
    QTest::newRow("euro sign") << QByteArray("1 \x80 2") << QStringLiteral("€") << 3;
    QTest::newRow("case counts") << QByteArray("abc ABC") << QStringLiteral("ABC") << 5;
    QTest::newRow("after a zero byte") << QByteArray("AB\0CD", 5) << QStringLiteral("CD") << -1;
    // The file holds a '?' so that replacing the unknown character by a question mark would show
    // up as a false match.
    QTest::newRow("character outside the set") << QByteArray("a?b") << QStringLiteral("✓") << -1;
    QTest::newRow("not there") << QByteArray("abcdef") << QStringLiteral("xyz") << -1;
}

void Tst_main_window_search::whatASearchFinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, position);
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, bytes.toStdString());
    Search(form, text);
    // A match gives at least 1, even at index 0, so 0 can only mean that the bar did not move.
    QCOMPARE(form.ScrollBar1->value(), std::max(position, 0));
    QCOMPARE(form.BitBtn_suivant->isEnabled(), position >= 0);
}

void Tst_main_window_search::aSearchThatFindsNothingChangesNothing()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, Letters(300) + "needle");
    Search(form, QStringLiteral("needle"));
    QCOMPARE(form.ScrollBar1->value(), 301);
    // Moves away from both the top and the match at 301, so a jump to either would be noticed.
    form.ScrollBar1->setValue(100);
    const QImage shown = Dump_area(form);
    Search(form, QStringLiteral("haystack"));
    QCOMPARE(form.ScrollBar1->value(), 100);
    QVERIFY(form.BitBtn_suivant->isEnabled());  // keeps its state
    QCOMPARE(Dump_area(form), shown);
    QCOMPARE(program.beeps, 0);
}

void Tst_main_window_search::closingTheDialogSearchesNothing()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, "abcabc");
    Modal_script script;
    script.Then<TForm_rechercher>([](TForm_rechercher& dialog) {
        QTest::keyClicks(dialog.Edit_chaine_a_rechercher, QStringLiteral("bc"));
        dialog.close();
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
    // "bc" does occur in the file, so a search run on closing would have left 2 here.
    QCOMPARE(form.ScrollBar1->value(), 0);
    QVERIFY(!form.BitBtn_suivant->isEnabled());
    QVERIFY(!form.Document.Search_resume);
}

void Tst_main_window_search::nextTakesTheTextNowInTheDialog()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Open_bytes(program, folder, "abcabc");
    Search(form, QStringLiteral("bc"));
    QCOMPARE(form.ScrollBar1->value(), 2);
    // Edit the text, then close the dialog without searching.
    Modal_script script;
    script.Then<TForm_rechercher>([](TForm_rechercher& dialog) {
        dialog.Edit_chaine_a_rechercher->clear();
        QTest::keyClicks(dialog.Edit_chaine_a_rechercher, QStringLiteral("ab"));
        dialog.close();
    });
    QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(form.ScrollBar1->value(), 2);
    Next(form);
    // The search resumes at 2 and finds "ab" at 3. The old text would give 4, and a start from the
    // top would give 0.
    QCOMPARE(form.ScrollBar1->value(), 3);
}

QTEST_MAIN(Tst_main_window_search)
#include "tst_main_window_search.moc"
