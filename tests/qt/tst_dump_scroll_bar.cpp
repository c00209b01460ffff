// The dump's scroll bar on its own: how wheel turns move it, a turn short of a notch kept
// for the next one, and turns or wheel settings far beyond any real wheel's; what a screen
// reader calls it.
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <climits>

#include "Quorvel_test_main.h"
#include "widgets/Dump_scroll_bar.h"

// Feeds wheel turns to a fresh bar and compares its value after each turn, then asks for the bar's
// accessible interface as a client would. Each data row gives the lines per notch, the start
// value, and two lists of equal length, turns and values, which the test walks together. The lines
// per notch are a setting of the whole application, so init() stores it and cleanup() puts it back
// around each row.
class Tst_dump_scroll_bar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wheelTurnsMoveByLines_data();
    void wheelTurnsMoveByLines();
    void aScreenReaderNamesItForTheScrollingOfTheDump();

private:
    int wheel_lines_ = 0;  // the desktop's setting, put back after each case
};

void Tst_dump_scroll_bar::init()
{
    wheel_lines_ = QApplication::wheelScrollLines();
}

// Qt Test calls this after a failed row too, so a QCOMPARE that returns early cannot leak its
// wheel setting into the next row.
void Tst_dump_scroll_bar::cleanup()
{
    QApplication::setWheelScrollLines(wheel_lines_);
}

void Tst_dump_scroll_bar::wheelTurnsMoveByLines_data()
{
    QTest::addColumn<int>("wheel_lines");    // the desktop's lines per notch
    QTest::addColumn<int>("start");          // range 0 ... 1000, single step 16
    QTest::addColumn<QList<int>>("turns");   // angle deltas, up positive
    QTest::addColumn<QList<int>>("values");  // the bar's value after each turn

    QTest::newRow("one notch down") << 3 << 0 << QList<int>{-120} << QList<int>{48};
    QTest::newRow("one notch up") << 3 << 100 << QList<int>{120} << QList<int>{52};
    QTest::newRow("two notches at once") << 3 << 0 << QList<int>{-240} << QList<int>{96};
    // 120 units make a notch: -60 moves nothing, the second -60 completes a notch of 3 * 16 = 48,
    // and the third is again only a rest.
    QTest::newRow("half notches add up") << 3 << 0 << QList<int>{-60, -60, -60} << QList<int>{0, 48, 48};
    QTest::newRow("a turn back cancels the rest") << 3 << 0 << QList<int>{-90, 90, -90} << QList<int>{0, 0, 0};
    QTest::newRow("one line per notch") << 1 << 500 << QList<int>{-120, 120, 120} << QList<int>{516, 500, 484};
    QTest::newRow("stops at the top") << 3 << 20 << QList<int>{120} << QList<int>{0};
    QTest::newRow("stops at the end") << 3 << 990 << QList<int>{-120} << QList<int>{1000};
    // INT_MAX is 17895697 notches and a rest of 7, so adding a rest to the next INT_MAX does not
    // fit an int.
    QTest::newRow("huge turns up, again and again")
        << 3 << 1000 << QList<int>{INT_MAX, INT_MAX, INT_MAX} << QList<int>{0, 0, 0};
    QTest::newRow("huge turns down, again and again")
        << 3 << 0 << QList<int>{INT_MIN, INT_MIN, INT_MIN} << QList<int>{1000, 1000, 1000};
    QTest::newRow("huge wheel setting, down") << INT_MAX << 0 << QList<int>{-120} << QList<int>{1000};
    QTest::newRow("huge wheel setting, up") << INT_MAX << 1000 << QList<int>{120} << QList<int>{0};
    // Turn, lines and step multiplied come to about 2^66, more than 64 bits hold; the value must
    // still end at the limit on the turn's side.
    QTest::newRow("huge turn and setting") << INT_MAX << 500 << QList<int>{INT_MIN, INT_MAX} << QList<int>{1000, 0};
}

void Tst_dump_scroll_bar::wheelTurnsMoveByLines()
{
    QFETCH(int, wheel_lines);
    QFETCH(int, start);
    QFETCH(QList<int>, turns);
    QFETCH(QList<int>, values);

    QApplication::setWheelScrollLines(wheel_lines);
    // A new bar per row starts with no rest from an earlier turn.
    Dump_scroll_bar bar;
    bar.setRange(0, 1000);
    bar.setSingleStep(16);
    bar.setValue(start);
    for (qsizetype turn = 0; turn < turns.size(); ++turn) {
        bar.Turn_wheel(turns[turn]);
        QCOMPARE(bar.value(), values[turn]);
    }
}

void Tst_dump_scroll_bar::aScreenReaderNamesItForTheScrollingOfTheDump()
{
    Dump_scroll_bar bar;
    bar.setRange(0, 336);
    bar.setValue(336);
    // Qt keeps the interface in its own cache, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ScrollBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Défilement du vidage hexadécimal"));
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 336);
}

QUORVEL_TEST_MAIN(Tst_dump_scroll_bar)
#include "tst_dump_scroll_bar.moc"
