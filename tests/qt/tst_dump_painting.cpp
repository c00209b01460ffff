// The dump area as painted: the white area and its black edge, the texts of a page at the
// places of the page layout, and the page following the scroll bar (keys, wheel, code).
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"

namespace {

constexpr int Visible_height = 466;

// Checks the white area and its black right edge.
void Check_frame(const QImage& image)
{
    for (int y = 0; y < Visible_height; ++y) {
        QCOMPARE(image.pixel(699, y), qRgb(0, 0, 0));
        QVERIFY(image.pixel(700, y) != qRgb(0, 0, 0));
        QCOMPARE(image.pixel(698, y), qRgb(255, 255, 255));
    }
}

}  // namespace

class Tst_dump_painting : public QObject {
    Q_OBJECT

private slots:
    void plainWhiteBeforeAnyFile();
    void plainWhiteWhenTheFirstFileChosenIsMissing();
    void aMissingFileAfterAReadLeavesTheDumpShown();
    void inkOnlyInTheCellsOfPresentBytes_data();
    void inkOnlyInTheCellsOfPresentBytes();
    void threeDownArrowsShowThePageAtByte48();
    void theThumbKeepsOneSizeWhateverTheFileLength();
    void scrollKeys_data();
    void scrollKeys();
    void thePageAlwaysFollowsTheScrollBar();
    void wheelScrollsByLines_data();
    void wheelScrollsByLines();
    void wheelBesideTheDumpScrollsNothing();
    void controlCodesStayInTheirCells();
    void theNextCellsBoxCoversAWideGlyph_data();
    void theNextCellsBoxCoversAWideGlyph();
    void aWideGlyphLastOnItsLineShowsWhole();
};

void Tst_dump_painting::plainWhiteBeforeAnyFile()
{
    Started_program program;
    const QImage image = Painted(program.Form());
    Check_frame(image);
    QVERIFY(!Has_ink(image, QRect(0, 0, 699, Visible_height)));
}

void Tst_dump_painting::plainWhiteWhenTheFirstFileChosenIsMissing()
{
    Temp_folder folder;
    Started_program program;
    Modal_script script;
    Open_through_dialog(program.Form(), QString::fromStdString(folder.File("missing")), script);
    QVERIFY(script.Done());
    QVERIFY(program.Form().Document.File_loaded);
    const QImage image = Painted(program.Form());
    Check_frame(image);
    QVERIFY(!Has_ink(image, QRect(0, 0, 699, Visible_height)));
}

void Tst_dump_painting::aMissingFileAfterAReadLeavesTheDumpShown()
{
    Opened_program opened(Letters(300));
    const QImage shown = Dump_area(opened.Form());
    QVERIFY(Has_ink(shown, QRect(60, 0, 20, 20)));
    Modal_script script;
    Open_through_dialog(opened.Form(), QString::fromStdString(opened.folder.File("missing")), script);
    QVERIFY(script.Done());
    QCOMPARE(Dump_area(opened.Form()), shown);
}

void Tst_dump_painting::inkOnlyInTheCellsOfPresentBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("first");  // the page's first byte
    QTest::newRow("20 bytes at 0") << 20 << 0 << 0;
    QTest::newRow("20 bytes at 17") << 20 << 17 << 16;
    QTest::newRow("100 bytes at 96") << 100 << 96 << 96;
    QTest::newRow("100 bytes at 100") << 100 << 100 << 96;
    QTest::newRow("32 bytes at 32: empty page") << 32 << 32 << 32;
    QTest::newRow("2000 bytes at 15") << 2000 << 15 << 0;
    QTest::newRow("one byte") << 1 << 0 << 0;
}

void Tst_dump_painting::inkOnlyInTheCellsOfPresentBytes()
{
    QFETCH(int, size);
    QFETCH(int, position);
    QFETCH(int, first);

    Opened_program opened(Letters(size));
    opened.Form().ScrollBar1->setValue(position);
    QCOMPARE(opened.Form().ScrollBar1->value(), position);
    const QImage image = Painted(opened.Form());
    Check_frame(image);

    // A page: 16 bytes a line, 20 pixels high, 512 bytes at most; codes 20 pixels wide every
    // 24 from x 60, characters 12 wide every 12 from x 500, the offset from x 0.
    for (int k = 0; k < 512; ++k) {
        const int column = k % 16;
        const int top = k / 16 * 20;
        if (top >= Visible_height)
            break;
        const bool present = first + k < size;
        const QRect hex_cell(60 + 24 * column, top, 20, 20);
        const QRect char_cell(500 + 12 * column, top, 12, 20);
        const QString where = QStringLiteral("byte %1").arg(first + k);
        QVERIFY2(Has_ink(image, hex_cell) == present, qPrintable(where + " hex"));
        QVERIFY2(Has_ink(image, char_cell) == present, qPrintable(where + " character"));
        if (column == 0)
            QVERIFY2(Has_ink(image, QRect(0, top, 56, 20)) == present, qPrintable(where + " offset"));
    }
    // Nothing at all below the last line shown.
    const int lines = std::max(0, std::min(size - first, 512) + 16 - 1) / 16;
    QVERIFY(!Has_ink(image, QRect(0, lines * 20, 699, Visible_height)));
}

void Tst_dump_painting::threeDownArrowsShowThePageAtByte48()
{
    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    const QImage top = Dump_area(form);

    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ScrollBar1->setFocus();
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(form.ScrollBar1, Qt::Key_Down);
    QCOMPARE(form.ScrollBar1->value(), 48);
    // The line of byte 48, fourth from the top before, is now the first one.
    const QImage scrolled = Dump_area(form);
    QCOMPARE(scrolled.copy(0, 0, 699, 400), top.copy(0, 60, 699, 400));
    QVERIFY(scrolled.copy(0, 0, 699, 20) != top.copy(0, 0, 699, 20));
}

void Tst_dump_painting::theThumbKeepsOneSizeWhateverTheFileLength()
{
    // At the top of a 40-byte file and of a 100,000-byte one the scroll bar looks the same:
    // the thumb tells where the view is, not how much of the file a page shows.
    QImage bars[2];
    const int sizes[2] = {40, 100000};
    for (int k = 0; k < 2; ++k) {
        Temp_folder folder;
        Started_program program;
        Open_bytes(program, folder, Letters(sizes[k]));
        QCOMPARE(program.Form().ScrollBar1->pageStep(), 320);
        bars[k] = program.Form().ScrollBar1->grab().toImage();
    }
    QCOMPARE(bars[0], bars[1]);

    // Clicking in the trough below the thumb still moves by a page step.
    Opened_program opened(Letters(100000));
    QScrollBar* bar = opened.Form().ScrollBar1;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() / 2));
    QCOMPARE(bar->value(), 320);
}

void Tst_dump_painting::scrollKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 16;
    QTest::newRow("up") << 100 << int(Qt::Key_Up) << 84;
    QTest::newRow("up at the top") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << 320;
    QTest::newRow("page up") << 400 << int(Qt::Key_PageUp) << 80;
    QTest::newRow("page down near the end") << 1900 << int(Qt::Key_PageDown) << 2000;
    QTest::newRow("end") << 0 << int(Qt::Key_End) << 2000;
    QTest::newRow("home") << 1234 << int(Qt::Key_Home) << 0;
    // Left steps a line up and Right a line down, as Up and Down (Qt's vertical bar has
    // them the other way round).
    QTest::newRow("left") << 320 << int(Qt::Key_Left) << 304;
    QTest::newRow("right") << 320 << int(Qt::Key_Right) << 336;
    QTest::newRow("left at the top") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("right near the end") << 1990 << int(Qt::Key_Right) << 2000;
    QTest::newRow("down at the end") << 2000 << int(Qt::Key_Down) << 2000;
}

void Tst_dump_painting::scrollKeys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);

    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    form.ScrollBar1->setValue(from);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ScrollBar1->setFocus();
    QTest::keyClick(form.ScrollBar1, Qt::Key(key));
    QCOMPARE(form.ScrollBar1->value(), to);

    // The window shows the page of the new position: the same as a fresh window put there.
    Started_program reference;
    Open_bytes(reference, opened.folder, Letters(2000));
    reference.Form().ScrollBar1->setValue(to);
    QCOMPARE(Dump_area(form), Dump_area(reference.Form()));
}

void Tst_dump_painting::thePageAlwaysFollowsTheScrollBar()
{
    Opened_program opened(Letters(1000));
    TForm1& form = opened.Form();
    const QImage top = Dump_area(form);
    form.ScrollBar1->setValue(160);
    const QImage moved = Dump_area(form);
    QCOMPARE(moved.copy(0, 0, 699, 200), top.copy(0, 200, 699, 200));
    // A position set beyond the end is held at the end: the last line alone (bytes 992 ...).
    form.ScrollBar1->setValue(5000);
    QCOMPARE(form.ScrollBar1->value(), 1000);
    const QImage end = Dump_area(form);
    QVERIFY(Has_ink(end, QRect(60, 0, 20, 20)));
    QVERIFY(!Has_ink(end, QRect(0, 20, 699, 446)));
}

void Tst_dump_painting::wheelScrollsByLines_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("turns");  // angle deltas, one event each
    QTest::addColumn<int>("lines");         // lines moved, in wheel-scroll lines
    QTest::newRow("one notch down") << 0 << QList<int>{-120} << 1;
    QTest::newRow("two notches down") << 0 << QList<int>{-120, -120} << 2;
    QTest::newRow("one notch up") << 480 << QList<int>{120} << -1;
    QTest::newRow("half notches add up") << 0 << QList<int>{-60, -60} << 1;
    QTest::newRow("a half notch does nothing") << 0 << QList<int>{-60} << 0;
    QTest::newRow("up at the top") << 0 << QList<int>{120} << 0;
}

void Tst_dump_painting::wheelScrollsByLines()
{
    QFETCH(int, from);
    QFETCH(QList<int>, turns);
    QFETCH(int, lines);

    Opened_program opened(Letters(2000));
    TForm1& form = opened.Form();
    form.ScrollBar1->setValue(from);
    const QPointF over_dump(300, 200);
    for (int turn : turns)
        Turn_wheel(form, over_dump, turn);
    const int expected = std::max(0, from + lines * QApplication::wheelScrollLines() * 16);
    QCOMPARE(form.ScrollBar1->value(), expected);
}

void Tst_dump_painting::wheelBesideTheDumpScrollsNothing()
{
    Temp_folder folder;
    Started_program program;
    TForm1& form = program.Form();
    // Before any file the wheel does nothing anywhere.
    const QPointF over_dump(300, 200);
    Turn_wheel(form, over_dump, -120);
    QCOMPARE(form.ScrollBar1->value(), 0);

    Open_bytes(program, folder, Letters(2000));
    const QPointF beside(780, 300);
    Turn_wheel(form, beside, -120);
    QCOMPARE(form.ScrollBar1->value(), 0);
}

void Tst_dump_painting::controlCodesStayInTheirCells()
{
    // A tab, line feeds and other control codes are one glyph each in their own cell:
    // nothing jumps right over the black line, nothing breaks onto a second line.
    std::string controls = "\t\n\r\f\v";
    controls += '\0';
    while (controls.size() < 16)
        controls += "\t\n";
    Opened_program opened(controls);
    const QImage image = Painted(opened.Form());
    Check_frame(image);
    QVERIFY(!Has_ink(image, QRect(0, 20, 699, Visible_height - 20)));
    QVERIFY(!Has_ink(image, QRect(692, 0, 7, 20)));
    // Their codes are all there.
    for (int column = 0; column < 16; ++column)
        QVERIFY(Has_ink(image, QRect(60 + 24 * column, 0, 20, 20)));
}

namespace {

constexpr char Per_mille = '\x89';  // "‰", wider than its 12-pixel cell

// The first line of the character block as painted for these bytes.
QImage Characters_of(const std::string& bytes)
{
    Opened_program opened(bytes);
    return Painted(opened.Form()).copy(500, 0, 199, 20);
}

}  // namespace

void Tst_dump_painting::theNextCellsBoxCoversAWideGlyph_data()
{
    QTest::addColumn<char>("next");  // the byte after the wide glyph
    QTest::newRow("a blank") << ' ';
    QTest::newRow("a narrow letter") << 'l';
    QTest::newRow("a wide letter") << 'W';
    QTest::newRow("another wide glyph") << Per_mille;
}

void Tst_dump_painting::theNextCellsBoxCoversAWideGlyph()
{
    QFETCH(char, next);
    // Each text is drawn opaque in turn, so the box of the next character covers what of
    // the wide one reaches into it: the next cell shows as if a blank came before it.
    const QImage after_wide = Characters_of(std::string{Per_mille, next, '.'});
    const QImage after_blank = Characters_of(std::string{' ', next, '.'});
    QVERIFY(Has_ink(after_wide, QRect(0, 0, 12, 20)));
    QCOMPARE(after_wide.copy(12, 0, 187, 20), after_blank.copy(12, 0, 187, 20));
}

void Tst_dump_painting::aWideGlyphLastOnItsLineShowsWhole()
{
    // No box comes after the last character of a line: what spills out of its cell shows.
    const QImage line = Characters_of(std::string(15, ' ') + Per_mille);
    QVERIFY(Has_ink(line, QRect(180, 0, 12, 20)));
    QVERIFY(Has_ink(line, QRect(192, 0, 7, 20)));
}

QUORVEL_TEST_MAIN(Tst_dump_painting)
#include "tst_dump_painting.moc"
