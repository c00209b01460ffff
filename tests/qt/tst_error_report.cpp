// The application's default error report and the program's plain message boxes.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "Held_document.h"
#include "Modal_script.h"
#include "Quorvel_test_main.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "program/Error_report.h"
#include "program/Window_message_box.h"

// Opens the report and message boxes for real and checks what they display. Opening a box holds up
// its caller, so a test queues a handler on a Modal_script first and then makes the call; the
// handler copies the box's properties into locals and closes it, and the comparisons follow once
// the call has returned. Done() is verified before the copied values are compared. The rules for
// the period and the title are plain text functions, tested from tables without a box. The FIFO
// test looks at the exception itself and shows no box either.
class Tst_error_report : public QObject {
    Q_OBJECT

private slots:
    void periodRule_data();
    void periodRule();
    void applicationTitle_data();
    void applicationTitle();
    void reportBox();
    void commandEndsAtTheErrorAndTheProgramGoesOn_data();
    void commandEndsAtTheErrorAndTheProgramGoesOn();
    void waitCursorGivesWayToTheReportAndComesBack();
    void messageBox();
    void documentBoxes();
    void markupShowsAsItIs_data();
    void markupShowsAsItIs();
    void aSaveOntoAFifoWhoseReaderLeftFailsAndTheProgramLivesOn();
};

// The rows fit one test on the last character: a period is added when its code is above that of
// '.'. The hyphen and slash rows sit directly on either side of that limit (0x2D and 0x2F around
// 0x2E), so they catch an off-by-one comparison. Blank, comma, quote and closing parenthesis lie
// below it and stay bare, while colon, digits and letters lie above.
void Tst_error_report::periodRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("period") << "abc."
                            << "abc.";
    QTest::newRow("blank") << "abc "
                           << "abc ";
    QTest::newRow("colon") << "a:"
                           << "a:.";
    QTest::newRow("digit") << "Erreur E/S 28"
                           << "Erreur E/S 28.";
    // There is no last character to look at here, and the result stays empty instead of becoming a
    // lone period.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("closing quote") << "fichier \"x\""
                                   << "fichier \"x\"";  // '"' is below '.'
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("accented letter") << "refusé"
                                     << "refusé.";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
}

void Tst_error_report::periodRule()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Text_with_period(text), shown);
}

// The title comes from the program's path in steps: drop the folders, cut at the first period,
// keep the first character and lower the rest. "/home/u/Quorvel.Exe" gives "Quorvel.Exe", then
// "Quorvel".
void Tst_error_report::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed program") << "/usr/bin/quorvel"
                                       << "quorvel";
    QTest::newRow("first letter kept, rest lowered") << "/opt/Q/QUORVEL"
                                                     << "Quorvel";
    QTest::newRow("cut at the first period") << "/home/u/Quorvel.Exe"
                                             << "Quorvel";
    QTest::newRow("several periods") << "/x/my.prog.v2"
                                     << "my";
    QTest::newRow("lower first letter stays") << "/x/tEST_Prog"
                                              << "test_prog";
    // The folders must go before the cut: cutting this path at its first period would leave "/x"
    // and lose the name.
    QTest::newRow("folder with a period") << "/x.y/Prog"
                                          << "Prog";
    QTest::newRow("no folder") << "QUORVEL"
                               << "Quorvel";
    QTest::newRow("accented") << "/x/ÉDITEUR"
                              << "Éditeur";
    // The first period is at the very start of the name, so nothing is left before it and the
    // title is empty.
    QTest::newRow("starts with a period") << "/x/.hidden"
                                          << "";
    QTest::newRow("one letter") << "/x/Q"
                                << "Q";
}

void Tst_error_report::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Application_title(path), title);
}

void Tst_error_report::reportBox()
{
    QPointer<QMessageBox> seen;
    QString text, title;
    // This and the modality start at values other than the expected ones, so the comparisons
    // cannot pass on untouched variables.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    // A non-null marker, never dereferenced: the later comparison with nullptr passes only if the
    // handler has stored the box's real parent.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    Modal_script script;
    script.Then<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.icon();
        buttons = box.standardButtons();
        modality = box.windowModality();
        parent = box.parentWidget();
        // A mouse click on OK ends the box, which also shows that the button is there and works.
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    Show_error_report(std::runtime_error("Disque plein"));
    QVERIFY(script.Done());
    // The exception's text ends in a letter, so the report adds the period.
    QCOMPARE(text, QStringLiteral("Disque plein."));
    QCOMPARE(title, QStringLiteral("tst_error_report"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(parent, nullptr);
}

// An exception cannot be carried in a table column, so kind is a number that the test's switch
// turns into a throw. The expected texts already include the period the report adds, as in "Erreur
// E/S 28.".
void Tst_error_report::commandEndsAtTheErrorAndTheProgramGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("input/output error") << 0 << "Accès au fichier refusé.";
    QTest::newRow("stream read error") << 1 << "Erreur de lecture du flux.";
    QTest::newRow("memory") << 2 << "Mémoire insuffisante.";
    QTest::newRow("other error number") << 3 << "Erreur E/S 28.";
}

void Tst_error_report::commandEndsAtTheErrorAndTheProgramGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QString shown, title;
    Modal_script script;
    script.Then_box(shown, title);
    // Stays false only if the exception leaves the body at the throw, before the assignment after
    // the switch.
    bool after = false;
    Run_command([&] {
        switch (kind) {
        case 0:
            throw In_out_error(In_out_code::Access_denied);
        case 1:
            throw Stream_read_error();
        case 2:
            throw std::bad_alloc();
        default:
            // Here the error is built from a bare number instead of a named code, and the number
            // itself appears in the text.
            throw In_out_error(28);
        }
        after = true;
    });
    QVERIFY(script.Done());
    QVERIFY(!after);
    QCOMPARE(shown, text);
    QCOMPARE(title, QStringLiteral("tst_error_report"));

    // A body that ends normally shows nothing.
    Modal_script quiet;
    bool ran = false;
    Run_command([&] { ran = true; });
    QVERIFY(ran);
    // No step was queued on this script, so the check is for an empty list of unexpected boxes
    // instead of Done().
    QCOMPARE(quiet.Unexpected(), QStringList());
}

void Tst_error_report::waitCursorGivesWayToTheReportAndComesBack()
{
    // Qt keeps override cursors on a stack. This puts a wait cursor on it, as a long command
    // would, and the report has to show an arrow above it and take that arrow off again.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape during = Qt::WaitCursor;
    QString text, title;
    Modal_script script;
    script.Then<QMessageBox>([&](QMessageBox& box) {
        during = QGuiApplication::overrideCursor()->shape();
        box.accept();
    });
    Show_error_report(std::runtime_error("x"));
    QVERIFY(script.Done());
    QCOMPARE(during, Qt::ArrowCursor);
    // overrideCursor() is null when the stack is empty, so this comes before the shape is read.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    // One restore has to empty the stack: a cursor left behind by the report would still be there.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void Tst_error_report::messageBox()
{
    QString text, title;
    // Starts as Critical because NoIcon is expected here, the reverse of reportBox.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    Modal_script script;
    script.Then<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.icon();
        buttons = box.standardButtons();
        modality = box.windowModality();
        QVERIFY(!box.parentWidget());
        box.accept();
    });
    Show_message_box(QStringLiteral("Enregistrement ok"), QStringLiteral("Quorvel"));
    QVERIFY(script.Done());
    // The text ends in a letter, yet no period is added: that rule belongs to the error report,
    // and a plain message shows as passed.
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(title, QStringLiteral("Quorvel"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(modality, Qt::ApplicationModal);
}

void Tst_error_report::documentBoxes()
{
    // The document's texts are UTF-8: accents and quotes arrive intact.
    QString text, title;
    Modal_script script;
    script.Then_box(text, title);
    Window_message_box boxes;
    boxes.Show("Mémoire insuffisante", "0");
    QVERIFY(script.Done());
    QCOMPARE(text, QStringLiteral("Mémoire insuffisante"));
    QCOMPARE(title, QStringLiteral("0"));
}

void Tst_error_report::markupShowsAsItIs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");   // what is passed
    QTest::addColumn<QString>("shown");  // what the box's label holds
    // Holds both tags and entities. Read as rich text, the tags would vanish and &lt; would turn
    // into <, so either kind of interpretation changes what is seen.
    const QString path = QStringLiteral("/tmp/<b>gras</b> &lt;x&gt; <i>n</i>.bin");
    QTest::newRow("message box") << 0 << "Erreur de lecture du fichier :\"" + path + "\""
                                 << "Erreur de lecture du fichier :\"" + path + "\"";
    QTest::newRow("document box") << 1 << path << path;
    // The path ends in the letter n, so this row alone expects an added period.
    QTest::newRow("error report") << 2 << "Impossible d'ouvrir <b>" + path << "Impossible d'ouvrir <b>" + path + ".";
}

void Tst_error_report::markupShowsAsItIs()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Qt's default is AutoText, which guesses from the content, so both formats start there and
    // must be found changed to PlainText.
    Qt::TextFormat box_format = Qt::AutoText;
    Qt::TextFormat label_format = Qt::AutoText;
    QString label_text;
    Modal_script script;
    script.Then<QMessageBox>([&](QMessageBox& box) {
        box_format = box.textFormat();
        // The object name Qt gives the label that draws a message box's text. Reading the label as
        // well as the box checks what is really drawn.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        label_format = label->textFormat();
        label_text = label->text();
        box.accept();
    });
    Window_message_box boxes;
    // The handler queued above serves whichever of the three ways opens the box.
    switch (kind) {
    case 0:
        Show_message_box(text, QStringLiteral("Quorvel"));
        break;
    case 1:
        boxes.Show(text.toStdString(), "Quorvel");
        break;
    default:
        Show_error_report(std::runtime_error(text.toStdString()));
    }
    QVERIFY(script.Done());
    QCOMPARE(box_format, Qt::PlainText);
    QCOMPARE(label_format, Qt::PlainText);
    QCOMPARE(label_text, shown);
}

// A FIFO whose reader goes away after the first bytes: in this process, started as main()
// starts the program, the save fails with the system's broken-pipe error, for the error
// report, instead of the signal ending the program with the user's changes.
void Tst_error_report::aSaveOntoAFifoWhoseReaderLeftFailsAndTheProgramLivesOn()
{
    // Declared first and so destroyed last: the folder is removed after the descriptor and the
    // thread are gone.
    const QTemporaryDir folder;
    const std::string fifo = folder.filePath(QStringLiteral("fifo")).toStdString();
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the reading end open with no writer yet. A blocking open would wait for one
    // forever, since the save starts later on this same thread. Having the reader open first also
    // means the save's own open finds one waiting.
    File_descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.Valid());
    // The thread uses reader by reference, which holds because reader is declared before it and a
    // jthread joins when destroyed.
    std::jthread reads_a_little([&reader] {
        pollfd ready{reader.Get(), POLLIN, 0};
        // Waits at most 10 seconds for the first bytes, so the thread ends even if the save never
        // writes. The reader is closed in either case.
        if (::poll(&ready, 1, 10000) == 1) {
            char some[4096];
            (void)::read(reader.Get(), some, sizeof some);
        }
        (void)reader.Close();
    });
    TDump_document document;
    // 4 << 20 is 4,194,304 bytes, far above the 64 KiB a Linux pipe holds by default. The save
    // therefore cannot finish into the pipe's buffer and is still writing when the reader closes.
    Hold(document, std::string(std::size_t{4} << 20, 'q'));

    QString shown;
    try {
        (void)document.Save_file(fifo);
    } catch (const In_out_error& error) {
        shown = QString::fromUtf8(error.what());
    }
    reads_a_little.join();
    // 32 is EPIPE on Linux. There is no final period because the text is taken from the exception,
    // not from the report.
    QCOMPARE(shown, QStringLiteral("Erreur E/S 32"));
}

// The Q_OBJECT class is defined in a .cpp, so moc's output is included below, after the class it
// needs to see.
QUORVEL_TEST_MAIN(Tst_error_report)
#include "tst_error_report.moc"
