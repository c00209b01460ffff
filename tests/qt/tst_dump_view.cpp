// The dump for a screen reader and from the keyboard: its accessible text, role, states and
// name as a client gets them, the events a change sends, the caret the keys move, Enter and
// Space, and the focus (Tab reaches it, a click leaves the focus where it was).
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QTest>

#include <chrono>
#include <vector>

#include "Child_process.h"
#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "view/Char_set.h"

namespace {

// The interface stays in Qt's cache and is not the caller's to delete. It is asked for afresh at
// each call, as a client would.
QAccessibleInterface* Accessible(TForm1& form)
{
    return QAccessible::queryAccessibleInterface(form.Dump);
}

// The cases count on an end of -1 meaning the end of the text. Without a text interface a marker
// string comes back, so that a comparison with an empty page fails instead of passing by accident.
QString Text(TForm1& form)
{
    QAccessibleTextInterface* text = Accessible(form)->textInterface();
    return text ? text->text(0, -1) : QStringLiteral("(no text interface)");
}

// Counts characters of the accessible text, not bytes of the file: byte 17 on a page at 0 is at 76
// + 10 + 3 = 89. The text interface must exist, as it is not checked here.
int Caret_offset(TForm1& form)
{
    return Accessible(form)->textInterface()->cursorPosition();
}

// The line of the text that holds the caret, as a screen reader asks for it.
QString Caret_line(TForm1& form)
{
    // textAtOffset() needs somewhere to write the bounds; they are dropped here, and the test of
    // all units checks them.
    int start = 0;
    int end = 0;
    return Accessible(form)->textInterface()->textAtOffset(Caret_offset(form), QAccessible::LineBoundary, &start, &end);
}

// The text of a full line: offset, 16 codes, 16 characters.
QString Letters_line(int offset)
{
    // Each code brings its own leading blank, so the first one completes the two blanks after the
    // offset. A line is then 8 + 2 + 47 + 2 + 16 characters and a line end, 76 in all: the code of
    // column c starts at 10 + 3 * c and its character is at 59 + c. The offsets expected
    // throughout these tests rest on this.
    QString codes;
    QString characters;
    for (int k = 0; k < 16; ++k) {
        // The alphabet goes on across lines: offset 16 starts with Q, and offset 1984 with I,
        // since 1984 % 26 is 8.
        const char letter = static_cast<char>('A' + (offset + k) % 26);
        codes += QStringLiteral(" %1").arg(int(letter), 2, 16, QLatin1Char('0')).toUpper();
        characters += QLatin1Char(letter);
    }
    return QStringLiteral("%1 ").arg(offset, 8, 16, QLatin1Char('0')).toUpper() + codes + QStringLiteral("  ") +
           characters + u'\n';
}

// What the dump sent to a screen reader, as "update OFFSET REMOVED>INSERTED" (texts of
// more than 20 characters as their lengths), "caret OFFSET", and "focus dump" or "focus NAME"
// for another object.
struct Told {
    // Puts two callbacks into the form's dump. Both hold this object's address, so a Told must
    // stay where it was built. Build it before the action whose events are wanted: what was sent
    // earlier is not recorded.
    explicit Told(TForm1& form) : dump(form.Dump)
    {
        // Reads the field at each call, so a test can switch the reader off halfway.
        form.Dump->Reading().Screen_reader_listening = [this] { return listening; };
        // Records events in the order they are sent. An event of a type not named below leaves no
        // trace, so an empty list says nothing about other types.
        form.Dump->Reading().Notify_screen_reader = [this](QAccessibleEvent& event) {
            auto shown = [](const QString& text) { return text.size() > 20 ? QString::number(text.size()) : text; };
            if (event.type() == QAccessible::TextUpdated) {
                auto& update = static_cast<QAccessibleTextUpdateEvent&>(event);
                // The last two texts go in with one arg() call. Chained calls would search the
                // first text for place markers, and a dump may well show a percent sign.
                events << QStringLiteral("update %1 %2>%3")
                              .arg(update.changePosition())
                              .arg(shown(update.textRemoved()), shown(update.textInserted()));
            } else if (event.type() == QAccessible::TextCaretMoved) {
                events
                    << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent&>(event).cursorPosition());
            } else if (event.type() == QAccessible::Focus) {
                // The dump and its byte object send the same type of event; the object behind the
                // interface tells them apart, and a byte is recorded by its name.
                QAccessibleInterface* focused = event.accessibleInterface();
                events << QStringLiteral("focus %1")
                              .arg(focused->object() == dump ? QStringLiteral("dump")
                                                             : focused->text(QAccessible::Name));
            }
        };
    }
    // Only compared with the object of a focus event, never used to reach the dump.
    QObject* dump;
    // Hands over the events and leaves the list empty, so each call covers what happened since the
    // one before. Calls whose result is ignored serve to drop the events of a test's preparation.
    QStringList Take() { return std::exchange(events, {}); }
    bool listening = true;
    QStringList events;
};

// 76 + 28 = 104 characters. The short second line is not padded: its characters follow two blanks
// after the last code, at column 23 instead of 59.
const QString Twenty_bytes_text = QStringLiteral(
    "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
    "00000010  00 01 41 7F  ..A.\n");
// The length 4 is needed because the second literal starts with a zero byte, where a plain C
// string would end.
const std::string Twenty_bytes = std::string("ABCDEFGHIJKLMNOP") + std::string("\x00\x01\x41\x7F", 4);

}  // namespace

class Tst_dump_view : public QObject {
    Q_OBJECT

private slots:
    void isAReadOnlyMultiLineTextNamedVidageHexadecimal();
    void readsTheLinesShown_data();
    void readsTheLinesShown();
    void readsBytesFrom128AsPainted();
    void readsEveryCodeWhoseCharacterIsAControlAsADot();
    void everyUnitIsAnsweredAtEveryOffsetWithinADeadline();
    void theTextFollowsScrollKeysChangesAndOpens();
    void keysMoveTheCaret_data();
    void keysMoveTheCaret();
    void aScrollKeepsTheCaretOnItsByteOrMovesItToThePagesFirst();
    void enterAndSpaceOpenTheChangeDialogForTheCaretsByte_data();
    void enterAndSpaceOpenTheChangeDialogForTheCaretsByte();
    void tabReachesTheDumpRightAfterTheScrollBarOnceAFileIsShown();
    void aClickLeavesTheFocusWhereItWas();
    void theCaretBoxIsDrawnOnlyWhileTheDumpHasTheFocus();
    void aPageChangeSendsTheOldAndNewPageThenTheCaret();
    void aScrollThatKeepsTheCaretsOffsetReportsItInTheOtherCell();
    void aChangedByteSendsItsCodeAndItsCharacter();
    void aMoveByAByteFocusesThatByteNamedByItsCodeCharacterAndOffset_data();
    void aMoveByAByteFocusesThatByteNamedByItsCodeCharacterAndOffset();
    void theFocusComesBackToTheTextOnALineMoveAndTheByteGoesWithTheFocus();
    void withNoScreenReaderNothingIsSent();
};

void Tst_dump_view::isAReadOnlyMultiLineTextNamedVidageHexadecimal()
{
    Started_program program;
    QAccessibleInterface* dump = Accessible(program.Form());
    QVERIFY(dump);
    QCOMPARE(dump->role(), QAccessible::EditableText);
    QCOMPARE(dump->text(QAccessible::Name), QStringLiteral("Vidage hexadécimal"));
    QVERIFY(dump->state().readOnly);
    QVERIFY(dump->state().multiLine);
    QVERIFY(dump->textInterface());
    QCOMPARE(dump->rect().size(), QSize(700, 466));
    // Also proves that the text interface answered, since Text() gives a marker string without
    // one.
    QCOMPARE(Text(program.Form()), QString());  // no file: an empty text
}

void Tst_dump_view::readsTheLinesShown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QString full_page;
    for (int line = 0; line < 24; ++line)
        full_page += Letters_line(16 * line);
    // Seven full lines from 1888 end exactly at byte 2000. The row below has 1995 bytes, so it
    // swaps the last of them for a line of 11 codes, bytes 1984 to 1994.
    QString last_page;
    for (int line = 0; line < 7; ++line)
        last_page += Letters_line(1888 + 16 * line);
    QTest::newRow("empty file") << QByteArray() << 0 << QString();
    QTest::newRow("one byte") << QByteArray("~") << 0 << QStringLiteral("00000000  7E  ~\n");
    QTest::newRow("20 bytes") << QByteArray::fromStdString(Twenty_bytes) << 0 << Twenty_bytes_text;
    // 2000 bytes fill 125 lines, but the text holds just the 24 of the page, the cut one included.
    QTest::newRow("a full page: the 24 lines shown") << QByteArray::fromStdString(Letters(2000)) << 0 << full_page;
    QTest::newRow("the last page, its line partial")
        << QByteArray::fromStdString(Letters(1995)) << 1888
        << last_page.left(last_page.size() - 76) +
               QStringLiteral("000007C0  49 4A 4B 4C 4D 4E 4F 50 51 52 53  IJKLMNOPQRS\n");
    // The bar can stand at the file's size, where no byte is left to show; the text must be empty,
    // not a line with a bare offset.
    QTest::newRow("32 bytes at 32: an empty page") << QByteArray::fromStdString(Letters(32)) << 32 << QString();
}

void Tst_dump_view::readsTheLinesShown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, position);
    QFETCH(QString, text);
    Opened_program opened(bytes.toStdString());
    // A slider clamps to its range, so the position takes effect only because the file was opened
    // first.
    opened.Form().ScrollBar1->setValue(position);
    QCOMPARE(Text(opened.Form()), text);
    // Clients bound their requests by this count, so it must agree with the text itself, on an
    // empty page too.
    QCOMPARE(Accessible(opened.Form())->textInterface()->characterCount(), text.size());
}

void Tst_dump_view::readsBytesFrom128AsPainted()
{
    std::string bytes;
    for (int code = 0x80; code <= 0xFF; ++code)
        bytes += static_cast<char>(code);
    Opened_program opened(bytes);
    const QString text = Text(opened.Form());
    // 128 bytes are 8 full lines, so each has its characters at column 59.
    QCOMPARE(text.size(), 8 * 76);
    // The five codes the set leaves without a character read as dots (see the next test).
    for (int line = 0; line < 8; ++line) {
        QString characters;
        for (int column = 0; column < 16; ++column) {
            const int code = 0x80 + 16 * line + column;
            const bool undefined = code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
            characters += undefined ? QChar(u'.') : Char_set::Byte_to_char(static_cast<std::uint8_t>(code));
        }
        // Taking 17 characters includes the line end, which shows that nothing follows the
        // sixteenth character.
        QCOMPARE(text.mid(76 * line + 59, 17), characters + u'\n');
    }
    // The loop takes its expectations from Char_set, so a wrong table would agree with itself; the
    // first and last codes are therefore also compared with literal characters.
    QCOMPARE(text.mid(59, 1), QStringLiteral("€"));
    QCOMPARE(text.mid(76 * 7 + 59 + 15, 1), QStringLiteral("ÿ"));
}

void Tst_dump_view::readsEveryCodeWhoseCharacterIsAControlAsADot()
{
    // Below 32, 127, and the five codes the set leaves undefined (the converter gives them
    // the C1 controls of the same codes); then codes around them that read as themselves.
    Temp_folder folder;
    Started_program program;
    Open_bytes(program, folder,
               std::string("\x00\x01\x09\x0A\x0D\x1B\x1F\x7F\x81\x8D\x8F\x90\x9D\x20\x7E\x80"
                           "\x82\x8E\x9E\x9F\xA0\xAD",
                           22));
    QCOMPARE(Text(program.Form()),
             QStringLiteral("00000000  00 01 09 0A 0D 1B 1F 7F 81 8D 8F 90 9D 20 7E 80  ............. ~\u20AC\n"
                            "00000010  82 8E 9E 9F A0 AD  \u201A\u017D\u017E\u0178\u00A0\u00AD\n"));
}

void Tst_dump_view::everyUnitIsAnsweredAtEveryOffsetWithinADeadline()
{
    Opened_program opened(Twenty_bytes);
    QAccessibleTextInterface* text = Accessible(opened.Form())->textInterface();
    const int n = static_cast<int>(Twenty_bytes_text.size());
    const std::pair<QAccessible::TextBoundaryType, const char*> units[] = {
        {QAccessible::CharBoundary, "character"},    {QAccessible::WordBoundary, "word"},
        {QAccessible::SentenceBoundary, "sentence"}, {QAccessible::ParagraphBoundary, "paragraph"},
        {QAccessible::LineBoundary, "line"},         {QAccessible::NoBoundary, "whole"}};
    using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    // Pointers to the three virtual methods let one loop ask all of them; each call still reaches
    // the dump's own version.
    const std::pair<Ask, const char*> asks[] = {{&QAccessibleTextInterface::textBeforeOffset, "before"},
                                                {&QAccessibleTextInterface::textAtOffset, "at"},
                                                {&QAccessibleTextInterface::textAfterOffset, "after"}};
    // Each answer as "UNIT ASK OFFSET: [START, END) TEXT", asked in a child that a hang
    // cannot keep past its deadline.
    const QChar record_end(0x1E);  // a control character, which the text never holds
    // The child returns its answers as one string, and the checks run here afterwards. No value
    // means that the deadline passed.
    const std::optional<std::string> answers = Output_before_deadline(std::chrono::seconds(20), [&] {
        QString out;
        // The offsets lie before the text, on its first and last characters, at its end and one
        // past it, where a search for a boundary is likeliest to run on or step outside.
        for (const auto& [unit, unit_name] : units)
            for (const auto& [ask, ask_name] : asks)
                for (const int offset : {-5, -1, 0, n - 1, n, n + 1}) {
                    // A bound the method leaves unwritten stays -2 and fails the range check
                    // below.
                    int start = -2;
                    int end = -2;
                    const QString piece = (text->*ask)(offset, unit, &start, &end);
                    // The piece is filled in last, so nothing in it can be taken for a place
                    // marker. The record ends with its own character because pieces contain line
                    // ends.
                    out += QStringLiteral("%1 %2 %3: [%4, %5) %6")
                               .arg(QLatin1String(unit_name), QLatin1String(ask_name))
                               .arg(offset)
                               .arg(start)
                               .arg(end)
                               .arg(piece) +
                           record_end;
                }
        return out.toStdString();
    });
    QVERIFY2(answers, "no answer within the deadline");
    // The last record ends with the separator as well; skipping empty parts drops the blank piece
    // after it.
    const QStringList lines = QString::fromStdString(*answers).split(record_end, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6 * 3 * 6);
    // Every answer is the text between its bounds, inside the text.
    for (const QString& line : lines) {
        // For "sentence at 103: [76, 104) ..." parts 3 and 4 are "[76," and "104)", which lose
        // their bracket and punctuation to give 76 and 104. Blanks in the piece only add parts
        // after these.
        const QStringList parts = line.split(QLatin1Char(' '));
        const int start = parts[3].mid(1).chopped(1).toInt();
        const int end = parts[4].chopped(1).toInt();
        QVERIFY2(0 <= start && start <= end && end <= n, qPrintable(line));
        // For equal bounds the expected piece is empty, and the record must stop right after the
        // bracket and its blank.
        QVERIFY2(line.endsWith(QStringLiteral(") ") + Twenty_bytes_text.mid(start, end - start)), qPrintable(line));
    }
    const QString first_line = Twenty_bytes_text.left(76);
    const QString last_line = Twenty_bytes_text.mid(76);
    // With n = 104, sentences and paragraphs are the dump's lines, and a line end belongs to the
    // line it closes, so offset 103 is still in [76, 104). At or past the end the answer is the
    // empty range [104, 104), and before the start it is [0, 0). A run of blanks counts as a word
    // of its own.
    const QString expected[] = {
        QStringLiteral("sentence at %1: [%1, %1) ").arg(n),
        QStringLiteral("sentence at %1: [76, %2) ").arg(n - 1).arg(n) + last_line,
        QStringLiteral("sentence before %1: [76, %1) ").arg(n) + last_line,
        QStringLiteral("paragraph after 0: [76, %1) ").arg(n) + last_line,
        QStringLiteral("line at 0: [0, 76) ") + first_line,
        QStringLiteral("line before %1: [0, 76) ").arg(n - 1) + first_line,
        QStringLiteral("line after %1: [%2, %2) ").arg(n - 1).arg(n),
        QStringLiteral("line at -5: [0, 0) "),
        QStringLiteral("line at %1: [%2, %2) ").arg(n + 1).arg(n),
        QStringLiteral("character at %1: [%1, %2) \n").arg(n - 1).arg(n),
        QStringLiteral("character at %1: [%1, %1) ").arg(n),
        QStringLiteral("word at 0: [0, 8) 00000000"),
        QStringLiteral("word after 0: [8, 10)   "),
        QStringLiteral("whole at 0: [0, %1) ").arg(n) + Twenty_bytes_text,
        QStringLiteral("whole before %1: [0, 0) ").arg(n),
    };
    for (const QString& answer : expected)
        QVERIFY2(lines.contains(answer), qPrintable(answer));
}

void Tst_dump_view::theTextFollowsScrollKeysChangesAndOpens()
{
    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    QCOMPARE(Text(form).left(76), Letters_line(0));

    form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // an arrow of the bar
    QCOMPARE(Text(form).left(76), Letters_line(16));
    // -120 is one notch down. The page already starts at 16, and the lines per notch come from the
    // desktop, so the expectation asks Qt for them.
    Turn_wheel(form, QPointF(100, 100), -120);
    QCOMPARE(Text(form).left(76), Letters_line(16 + 16 * QApplication::wheelScrollLines()));

    form.ScrollBar1->setValue(0);
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_PageDown);
    QCOMPARE(form.Dump->Caret(), 320);
    QCOMPARE(Text(form).left(76), Letters_line(0));  // line 20 is shown
    QTest::keyClick(form.Dump, Qt::Key_PageDown);
    QCOMPARE(form.Dump->Caret(), 640);
    QCOMPARE(Text(form).left(76), Letters_line(640 - 22 * 16));  // scrolled just enough: its line is the last whole one

    // The script is filled before the key is pressed, as it has to act while the dialog is open.
    Modal_script script;
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("#")); });
    QTest::keyClick(form.Dump, Qt::Key_Return);
    QVERIFY(script.Done());
    QCOMPARE(form.Document.Bytes()[640], std::uint8_t{'#'});
    QString line = Letters_line(640);
    // Byte 640 is in column 0, so its code is at 10 and its character at 59; both must change, as
    // # is 23 in hexadecimal.
    line.replace(10, 2, QStringLiteral("23")).replace(59, 1, QStringLiteral("#"));
    QCOMPARE(Text(form).mid(22 * 76, 76), line);

    Open_bytes(opened.program, opened.folder, Twenty_bytes, "other.bin");
    QCOMPARE(Text(form), Twenty_bytes_text);
}

void Tst_dump_view::keysMoveTheCaret_data()
{
    QTest::addColumn<int>("start");  // the caret's byte before the key, on the page at 0
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("position");  // the scroll bar's after it
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << 1 << 0;
    QTest::newRow("Left") << 5 << int(Qt::Key_Left) << 4 << 0;
    QTest::newRow("Left at the first byte") << 0 << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("Down") << 5 << int(Qt::Key_Down) << 21 << 0;
    QTest::newRow("Down from the last whole line scrolls one line")
        << 22 * 16 + 3 << int(Qt::Key_Down) << 23 * 16 + 3 << 16;
    QTest::newRow("Up") << 21 << int(Qt::Key_Up) << 5 << 0;
    // 5 - 16 would be negative, so the caret stops at the first byte instead of staying at 5.
    QTest::newRow("Up on the first line stops at byte 0") << 5 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("Page Down") << 7 << int(Qt::Key_PageDown) << 327 << 0;
    // 200 + 320 = 520 is in the line that starts at 512, and 512 - 352 = 160 makes that line the
    // last whole one.
    QTest::newRow("Page Down past the page") << 200 << int(Qt::Key_PageDown) << 520 << 520 - 8 - 22 * 16;
    QTest::newRow("Page Up at the top") << 7 << int(Qt::Key_PageUp) << 0 << 0;
    // Byte 1999 is in the line at 1984, so the bar stands at 1984 - 352 = 1632, not at the end of
    // its range.
    QTest::newRow("End") << 7 << int(Qt::Key_End) << 1999 << 1984 - 22 * 16;
    // Home goes to the first byte of the file, not to 96, where the caret's line starts.
    QTest::newRow("Home") << 100 << int(Qt::Key_Home) << 0 << 0;
}

void Tst_dump_view::keysMoveTheCaret()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, caret);
    QFETCH(int, position);
    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    Tab_to_dump(form);
    QCOMPARE(form.Dump->Caret(), 0);  // the page's first byte on the first focus after an Open
    QCOMPARE(Caret_offset(form), 10);
    // Reaches the start with keys alone: 355 takes 3 times Right, then 22 times Down.
    for (int k = 0; k < start % 16; ++k)
        QTest::keyClick(form.Dump, Qt::Key_Right);
    for (int k = 0; k < start / 16; ++k)
        QTest::keyClick(form.Dump, Qt::Key_Down);
    QCOMPARE(form.Dump->Caret(), start);
    // Brings the page back to 0 in case the keys scrolled. The start must lie on the page at 0, or
    // this scroll would itself move the caret; the next line checks that it did not.
    form.ScrollBar1->setValue(0);
    QCOMPARE(form.Dump->Caret(), start);

    QTest::keyClick(form.Dump, Qt::Key(key));
    QCOMPARE(form.Dump->Caret(), caret);
    QCOMPARE(form.ScrollBar1->value(), position);
    // The caret stands on its byte's code or character in the text, on the line read out.
    const int offset = Caret_offset(form);
    const QString text = Text(form);
    const int line = offset / 76;
    // The first 8 characters of the caret's line are its offset in hexadecimal, which ties the
    // place in the text to the right line of the file.
    QCOMPARE(text.mid(76 * line, 8).toInt(nullptr, 16), caret - caret % 16);
    const int column = caret % 16;
    // Both places are right for a byte. After a scroll that leaves the caret at the same place on
    // screen, as in the row from byte 355, its character is used instead of its code.
    QVERIFY2(offset == 76 * line + 10 + 3 * column || offset == 76 * line + 59 + column,
             qPrintable(QString::number(offset)));
    QCOMPARE(Caret_line(form), text.mid(76 * line, 76));
}

void Tst_dump_view::aScrollKeepsTheCaretOnItsByteOrMovesItToThePagesFirst()
{
    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Down);
    QTest::keyClick(form.Dump, Qt::Key_Down);  // byte 32, line 2
    form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(form.Dump->Caret(), 32);
    form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(form.Dump->Caret(), 32);  // on the first line now
    // Byte 32 is on the first line of the page, so a notch of one line or more scrolls it off the
    // top.
    Turn_wheel(form, QPointF(100, 100), -120);
    QCOMPARE(form.Dump->Caret(), form.ScrollBar1->value());  // scrolled off: the page's first byte
    // 1001 is inside a line: the page starts at 1001 - 9 = 992, and so does the caret, whose byte
    // is no longer shown.
    form.ScrollBar1->setValue(1001);
    QCOMPARE(form.Dump->Caret(), 992);
}

void Tst_dump_view::enterAndSpaceOpenTheChangeDialogForTheCaretsByte_data()
{
    QTest::addColumn<int>("key");
    // Qt gives the main Enter key and the keypad's different codes, so each needs its row.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void Tst_dump_view::enterAndSpaceOpenTheChangeDialogForTheCaretsByte()
{
    QFETCH(int, key);
    Opened_program opened("ABCDEFGH");
    TForm1& form = opened.Form();
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    // Checked before the change, so that the same button found enabled afterwards is known to come
    // from it.
    QVERIFY(!form.BitBtn_save->isEnabled());
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) {
        QCOMPARE(dialog.Edit_change->text(), QStringLiteral("C"));
        // The edit box still holds the byte's present character, and there is nothing to confirm
        // until it differs.
        QVERIFY(!dialog.Button_change->isEnabled());
        Type_and_confirm(dialog, QStringLiteral("z"));
    });
    QTest::keyClick(form.Dump, Qt::Key(key));
    QVERIFY(script.Done());
    // Reports any dialog that turned up without a step in the script.
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(form.Document.Bytes()[2], std::uint8_t{'z'});
    QVERIFY(form.Document.File_modified);
    QVERIFY(form.BitBtn_save->isEnabled());
    QCOMPARE(Text(form), QStringLiteral("00000000  41 42 7A 44 45 46 47 48  ABzDEFGH\n"));

    // Closed without OK: nothing changes.
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { dialog.close(); });
    QTest::keyClick(form.Dump, Qt::Key(key));
    QVERIFY(script.Done());
    QCOMPARE(form.Document.Bytes()[2], std::uint8_t{'z'});
}

void Tst_dump_view::tabReachesTheDumpRightAfterTheScrollBarOnceAFileIsShown()
{
    Opened_program opened(Letters(100));
    TForm1& form = opened.Form();
    Activate(form);
    form.ScrollBar1->setFocus();
    // Focus depends on the window being active, which the window system may grant late, so the
    // test waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), form.ScrollBar1);
    QList<QWidget*> order{form.ScrollBar1};
    // Five tabs go once round the enabled controls and back to the bar, so the list shows the
    // order and that it closes.
    for (int tab = 0; tab < 5; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    // Enregistrer and Suivant are disabled.
    const QList<QWidget*> expected{form.ScrollBar1,   form.Dump,          form.BitBtn_rechercher,
                                   form.BitBtn_About, form.BitBtn_Ouvrir, form.ScrollBar1};
    QCOMPARE(order, expected);
    QTest::keyClick(form.ScrollBar1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_Ouvrir);
    QTest::keyClick(form.BitBtn_Ouvrir, Qt::Key_Tab);
    QTest::keyClick(form.ScrollBar1, Qt::Key_Tab);
    // The dump must let Tab and Backtab through, or a keyboard user could not leave it.
    QTest::keyClick(form.Dump, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.ScrollBar1);
}

void Tst_dump_view::aClickLeavesTheFocusWhereItWas()
{
    Opened_program opened("ABC");
    TForm1& form = opened.Form();
    Activate(form);
    form.BitBtn_About->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.BitBtn_About);
    Modal_script script;
    script.Then<TForm_change_a_char>([](TForm_change_a_char& dialog) { dialog.close(); });
    Click_window(form, QPoint(65, 5));  // byte 0's code
    QVERIFY(script.Done());
    // The dialog was the active window, so the form has to be active again before its focus can be
    // compared.
    Activate(form);
    QTRY_COMPARE(QApplication::focusWidget(), form.BitBtn_About);
    Click_window(form, QPoint(300, 300));  // below the last line
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_About);
    // The focused button still takes its key.
    script.Then<TForm_About_help>([](TForm_About_help& about) { about.close(); });
    QTest::keyClick(form.BitBtn_About, Qt::Key_Space);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected(), QStringList());
}

void Tst_dump_view::theCaretBoxIsDrawnOnlyWhileTheDumpHasTheFocus()
{
    Opened_program opened(Letters(100));
    TForm1& form = opened.Form();
    // Taken before the dump gets the focus, as the reference for both later comparisons.
    const QImage without = Dump_area(form);
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QTest::keyClick(form.Dump, Qt::Key_Down);  // byte 17: line 1, column 1
    const QImage with = Dump_area(form);
    // A black box round the code's cell (x 84 ... 103) and the character's (x 512 ... 523).
    for (const QRect cell : {QRect(84, 20, 20, 20), QRect(512, 20, 12, 20)}) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QCOMPARE(with.pixel(x, cell.top()), qRgb(0, 0, 0));
            QCOMPARE(with.pixel(x, cell.bottom()), qRgb(0, 0, 0));
        }
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            QCOMPARE(with.pixel(cell.left(), y), qRgb(0, 0, 0));
            QCOMPARE(with.pixel(cell.right(), y), qRgb(0, 0, 0));
        }
    }
    // Nothing else differs.
    QImage boxes_removed = with;
    for (const QRect cell : {QRect(84, 20, 20, 20), QRect(512, 20, 12, 20)})
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                boxes_removed.setPixel(x, y, without.pixel(x, y));
    QCOMPARE(boxes_removed, without);

    QTest::keyClick(form.Dump, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != form.Dump);
    QCOMPARE(Dump_area(form), without);
}

void Tst_dump_view::aPageChangeSendsTheOldAndNewPageThenTheCaret()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    // Built before the file is opened, or the first update would be missed.
    Told told(form);
    Open_bytes(program, folder, Letters(2000));
    // Nothing was shown before, so the removed text is empty and the inserted one is a page of 24
    // * 76 = 1824 characters.
    QCOMPARE(told.Take(), QStringList{QStringLiteral("update 0 >1824")});  // no caret before the focus
    Tab_to_dump(form);
    told.Take();
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QCOMPARE(told.Take(), QStringList{QStringLiteral("focus 42 B, octet 00000001")});
    QTest::keyClick(form.Dump, Qt::Key_Down);
    // Byte 17 is at 76 + 10 + 3 = 89. The focus returns from the byte to the dump first, so that
    // the caret's move is told about the object that has the focus.
    QCOMPARE(told.Take(), (QStringList{QStringLiteral("focus dump"), QStringLiteral("caret 89")}));
    form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The caret's byte (17) is now on the first line, 76 characters earlier.
    QCOMPARE(told.Take(), (QStringList{QStringLiteral("update 0 1824>1824"), QStringLiteral("caret 13")}));
    Open_bytes(program, folder, Twenty_bytes, "other.bin");
    // The caret is gone with the old file (Ouvrir, pressed, has the focus); it comes back on
    // the new page's first byte with the focus.
    QCOMPARE(told.Take(), QStringList{QStringLiteral("update 0 1824>104")});
    // A caret kept from the old file could point past the end of a shorter one, here 20 bytes.
    QCOMPARE(form.Dump->Caret(), std::nullopt);
    Tab_to_dump(form);
    QCOMPARE(form.Dump->Caret(), 0);
    QCOMPARE(Caret_offset(form), 10);
}

void Tst_dump_view::aScrollThatKeepsTheCaretsOffsetReportsItInTheOtherCell()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Told told(form);
    Open_bytes(program, folder, Letters(2000));
    Tab_to_dump(form);
    // 22 lines down is byte 352, the last line reached without a scroll.
    for (int k = 0; k < 22; ++k)
        QTest::keyClick(form.Dump, Qt::Key_Down);  // byte 352, the last whole line
    told.Take();
    const QString line_before = Caret_line(form);
    QTest::keyClick(form.Dump, Qt::Key_Down);  // byte 368: one line scrolled, same place on screen
    QCOMPARE(form.ScrollBar1->value(), 16);
    // Its code would stand where byte 352's did (22 * 76 + 10): its character is reported.
    QCOMPARE(told.Take(),
             (QStringList{QStringLiteral("update 0 1824>1824"), QStringLiteral("caret %1").arg(22 * 76 + 59)}));
    QCOMPARE(Caret_line(form), Letters_line(368));
    QVERIFY(Caret_line(form) != line_before);
    QTest::keyClick(form.Dump, Qt::Key_PageDown);  // byte 688: 20 lines scrolled, same place again
    QCOMPARE(told.Take(),
             (QStringList{QStringLiteral("update 0 1824>1824"), QStringLiteral("caret %1").arg(22 * 76 + 10)}));
    QCOMPARE(Caret_line(form), Letters_line(688));
}

void Tst_dump_view::aChangedByteSendsItsCodeAndItsCharacter()
{
    Opened_program opened(Letters(40));
    TForm1& form = opened.Form();
    Told told(form);
    Modal_script script;
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("é")); });
    Click_window(form, QPoint(60 + 24 * 2 + 3, 20 + 3));  // byte 18, 'S'
    QVERIFY(script.Done());
    // The code is at 76 + 10 + 6 = 92 and the character at 76 + 59 + 2 = 137. Each is sent as a
    // small update of its own; no caret follows, as the dump has not had the focus yet.
    QCOMPARE(told.Take(), (QStringList{QStringLiteral("update %1 53>E9").arg(76 + 10 + 6),
                                       QStringLiteral("update %1 S>é").arg(76 + 59 + 2)}));

    // From the keyboard the caret is on the byte: it is reported again (a move by a byte
    // reports the byte, not the caret), so that the line with the new byte is spoken.
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    // The list covers the move into the dump as well, so gaining the focus leaves nothing in it by
    // itself.
    QCOMPARE(told.Take(), QStringList{QStringLiteral("focus 42 B, octet 00000001")});
    script.Then<TForm_change_a_char>(
        [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("~")); });
    QTest::keyClick(form.Dump, Qt::Key_Space);
    QVERIFY(script.Done());
    // Both updates replace text by as much text, so the caret's offset stays 13. Its repeat comes
    // last, when the line already reads with the new byte.
    QCOMPARE(told.Take(), (QStringList{QStringLiteral("update 13 42>7E"), QStringLiteral("update 60 B>~"),
                                       QStringLiteral("caret 13")}));
}

void Tst_dump_view::aMoveByAByteFocusesThatByteNamedByItsCodeCharacterAndOffset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");  // the caret's byte before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("said");
    const QByteArray letters = QByteArray::fromStdString(Letters(2000));
    QTest::newRow("Right") << letters << 0 << int(Qt::Key_Right) << QStringLiteral("42 B, octet 00000001");
    QTest::newRow("Left") << letters << 5 << int(Qt::Key_Left) << QStringLiteral("45 E, octet 00000004");
    QTest::newRow("Home") << letters << 37 << int(Qt::Key_Home) << QStringLiteral("41 A, octet 00000000");
    // 1999 is 7CF in hexadecimal, and 1999 % 26 = 23 gives X.
    QTest::newRow("End, which scrolls") << letters << 0 << int(Qt::Key_End) << QStringLiteral("58 X, octet 000007CF");
    QTest::newRow("a code left undefined reads as a dot")
        << QByteArray("r\x81", 2) << 0 << int(Qt::Key_Right) << QStringLiteral("81 ., octet 00000001");
    // With its length given, the array keeps the zero byte that would end a C string.
    QTest::newRow("a zero") << QByteArray("r\0", 2) << 0 << int(Qt::Key_Right)
                            << QStringLiteral("00 ., octet 00000001");
    // The blank is named as itself, which leaves two blanks before the comma.
    QTest::newRow("a blank") << QByteArray("r ", 2) << 0 << int(Qt::Key_Right)
                             << QStringLiteral("20  , octet 00000001");
    QTest::newRow("a letter of the set") << QByteArray("r\xE9", 2) << 0 << int(Qt::Key_Right)
                                         << QStringLiteral("E9 \u00E9, octet 00000001");
}

void Tst_dump_view::aMoveByAByteFocusesThatByteNamedByItsCodeCharacterAndOffset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QString, said);
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Told told(form);
    Open_bytes(program, folder, bytes.toStdString());
    Tab_to_dump(form);
    for (int k = 0; k < start; ++k)
        QTest::keyClick(form.Dump, Qt::Key_Right);
    told.Take();

    QTest::keyClick(form.Dump, Qt::Key(key));
    // A screen reader says, of a caret moved by a character, one character only: the byte
    // is an object of its own that takes the reader's focus, named by what is to be said.
    const QStringList events = told.Take();
    // The last event is compared because End scrolls, and the page's update then comes before the
    // focus.
    QCOMPARE(events.last(), QStringLiteral("focus ") + said);
    // A caret event besides the focus could make the reader speak twice for one move.
    QVERIFY2(!events.join(u' ').contains(QStringLiteral("caret")), qPrintable(events.join(u' ')));
    QAccessibleInterface* dump = Accessible(form);
    QCOMPARE(dump->childCount(), 1);
    QAccessibleInterface* byte = dump->child(0);
    // The child is checked before its use, for null and for an interface whose object is gone.
    QVERIFY(byte && byte->isValid());
    QCOMPARE(byte->text(QAccessible::Name), said);
    // Parent, child and index must agree, or a client walking the tree would lose its way between
    // the byte and the dump.
    QCOMPARE(byte->parent(), dump);
    QCOMPARE(dump->indexOfChild(byte), 0);
    QVERIFY(byte->state().focused);
    // It stands where the byte's code is drawn.
    const int column = form.Dump->Caret().value() % 16;
    // Accessible rectangles are in screen coordinates; taking off the dump's corner gives its own.
    // For End, column 15 is at 60 + 24 * 15 = 420.
    const QRect code = byte->rect().translated(-form.Dump->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(code.left(), 60 + 24 * column);
    QCOMPARE(code.width(), 20);
    // The text's description says the same, for a focus on the dump or a "where am I".
    QCOMPARE(dump->text(QAccessible::Description), said);
}

void Tst_dump_view::theFocusComesBackToTheTextOnALineMoveAndTheByteGoesWithTheFocus()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    Told told(form);
    Open_bytes(program, folder, Letters(2000));
    Tab_to_dump(form);
    told.Take();
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QCOMPARE(told.Take(),
             (QStringList{QStringLiteral("focus 42 B, octet 00000001"), QStringLiteral("focus 43 C, octet 00000002")}));
    // The second move leaves one child, and it carries the new byte's name.
    QCOMPARE(Accessible(form)->child(0)->text(QAccessible::Name), QStringLiteral("43 C, octet 00000002"));
    // Down, Page Down, Up: the line, from the text, as before any move by a byte.
    QTest::keyClick(form.Dump, Qt::Key_Down);
    // Byte 2 goes to 18, at 76 + 10 + 6 = 92. The byte object has to give up the focus before the
    // line can be read from the text.
    QCOMPARE(told.Take(), (QStringList{QStringLiteral("focus dump"), QStringLiteral("caret %1").arg(76 + 10 + 6)}));
    QCOMPARE(Accessible(form)->childCount(), 0);
    QCOMPARE(Caret_line(form), Letters_line(16));
    QTest::keyClick(form.Dump, Qt::Key_PageDown);
    QCOMPARE(told.Take(), QStringList{QStringLiteral("caret %1").arg(21 * 76 + 10 + 6)});
    QTest::keyClick(form.Dump, Qt::Key_Up);
    QCOMPARE(told.Take(), QStringList{QStringLiteral("caret %1").arg(20 * 76 + 10 + 6)});
    // The byte goes with the keyboard focus.
    QTest::keyClick(form.Dump, Qt::Key_Left);
    QCOMPARE(Accessible(form)->childCount(), 1);
    QTest::keyClick(form.Dump, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != form.Dump);
    // Once the focus has left the dump, a byte still listed would claim a focus that it does not
    // have.
    QCOMPARE(Accessible(form)->childCount(), 0);
    // With no screen reader, no byte object is made.
    told.listening = false;
    // Drops what the last moves sent while the reader was on, so the list checked at the end holds
    // what came after it.
    told.Take();
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Right);
    QCOMPARE(Accessible(form)->childCount(), 0);
    QCOMPARE(told.Take(), QStringList());
}

void Tst_dump_view::withNoScreenReaderNothingIsSent()
{
    {
        Temp_folder folder;
        Started_program program;
        TForm1& form = program.Form();
        Told told(form);
        // Switched off before the file is opened, so that the first page is covered as well.
        told.listening = false;
        Open_bytes(program, folder, Letters(2000));
        Tab_to_dump(form);
        QTest::keyClick(form.Dump, Qt::Key_PageDown);
        QTest::keyClick(form.Dump, Qt::Key_Down);
        // Scrolls, changes and line moves each have their own events, so the test goes through all
        // of them.
        form.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        Modal_script script;
        script.Then<TForm_change_a_char>(
            [](TForm_change_a_char& dialog) { Type_and_confirm(dialog, QStringLiteral("x")); });
        QTest::keyClick(form.Dump, Qt::Key_Space);
        QVERIFY(script.Done());
        // The list was never emptied, so this covers the whole run.
        QCOMPARE(told.events, QStringList());
        // Taken from the caret, since the scroll by a page may have moved it. The change must work
        // just as well without a listener.
        QCOMPARE(form.Document.Bytes()[form.Dump->Caret().value()], std::uint8_t{'x'});
    }
}

QUORVEL_TEST_MAIN(Tst_dump_view)
#include "tst_dump_view.moc"
