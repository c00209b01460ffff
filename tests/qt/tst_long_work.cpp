// Open and Save on a slow or stalled mount: the window goes on answering, shows how far the
// work is, and Annuler gives it up without losing the document or the old file. The mount
// is the tests' own FUSE file system, held by the test through its control file, so that
// every step follows an event, never a time.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fuse_file_system.h"
#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "program/Off_thread_run.h"
#include "widgets/Progress_window.h"

namespace {

constexpr QPoint Code_of_byte_0(65, 5);

// The tests' FUSE file system over a backing folder, its reads and writes held as the test
// says through the control file. In a folder of its own, which no dialog of a test lists: a
// held call holds every other on the mount, a look at the mount point's attributes too.
class Slow_mount {
public:
    Slow_mount() : backing_(folder_.File("backing")), point_(folder_.File("mount")), control_(folder_.File("control"))
    {
        ::mkdir(backing_.c_str(), 0755);
        Set("");
#ifdef FAULT_FS_PROGRAM
        fs_.emplace(std::vector<std::string>{FAULT_FS_PROGRAM, "--control=" + control_, backing_, point_}, point_);
#endif
    }
    ~Slow_mount()
    {
        Set("");
    }  // nothing held, so that it can go
    Slow_mount(const Slow_mount&) = delete;
    Slow_mount& operator=(const Slow_mount&) = delete;

    // Why the mount cannot be used here, or nothing.
    QString Why_not() const
    {
        if (!fs_)
            return QStringLiteral("the tests' own FUSE file system was not built");
        return fs_->Mounted() ? QString() : QString::fromStdString(fs_->Why());
    }

    // Holds the reads and writes past the files' first half MiB: the work's own, not a
    // dialog's look at a file's first bytes.
    void Stall() const
    {
        Set("stall=" + std::to_string(512 << 10));
    }
    void Full_speed() const
    {
        Set("");
    }
    // Whether a read or a write is being held now.
    bool Holding() const
    {
        return ::access((control_ + ".held").c_str(), F_OK) == 0;
    }

    // A file of these bytes, written straight to the backing folder; its path in the mount.
    QString Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(backing_ + "/" + name, std::ios::binary) << bytes;
        return In_mount(name);
    }
    QString In_mount(const std::string& name) const
    {
        return QString::fromStdString(point_ + "/" + name);
    }
    std::string Backing(const std::string& name) const
    {
        return backing_ + "/" + name;
    }
    // The names in the backing folder, read beside the mount (which a held call blocks).
    QStringList Backing_names() const
    {
        QStringList names;
        if (DIR* folder = ::opendir(backing_.c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names << QString::fromUtf8(entry->d_name);
            ::closedir(folder);
        }
        names.sort();
        return names;
    }

private:
    void Set(const std::string& text) const
    {
        std::ofstream(control_, std::ios::trunc) << text;
    }

    Temp_folder folder_;
    std::string backing_;
    std::string point_;
    std::string control_;
    std::optional<Fuse_file_system> fs_;
};

// Runs `act` once, as soon as `ready` holds, from the event loop that is running then
// (the one a command waits in).
class On_event {
public:
    On_event(std::function<bool()> ready, std::function<void()> act) : ready_(std::move(ready)), act_(std::move(act))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done_ || !ready_())
                return;
            done_ = true;
            timer_.stop();
            act_();
        });
        timer_.start();
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    QTimer timer_;
    bool done_ = false;
};

// Counts the paints of one widget.
class Paint_counter : public QObject {
public:
    explicit Paint_counter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Replaces the first byte through the change dialog, as the user does.
void Change_first_byte(TForm1& form, const QString& typed)
{
    Modal_script script;
    script.Then<TForm_change_a_char>([typed](TForm_change_a_char& dialog) { Type_and_confirm(dialog, typed); });
    Click_window(form, Code_of_byte_0);
    QVERIFY(script.Done());
}

// A step that chooses `path` in the open or save dialog.
std::function<void(QFileDialog&)> Choosing(const QString& path)
{
    return [path](QFileDialog& dialog) { Choose_in_file_dialog(dialog, path); };
}

// Opens `path` through the dialog and presses Annuler once the progress window shows.
void Open_given_up(TForm1& form, const QString& path)
{
    Modal_script script;
    script.Then<QFileDialog>(Choosing(path));
    script.Then_left_up<Progress_window>(
        [](Progress_window& window) { QTest::mouseClick(window.Button_annuler, Qt::LeftButton); });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
}

QStringList Hidden_copies(const Slow_mount& mount)
{
    return mount.Backing_names().filter(QStringLiteral(".quorvel-"));
}

}  // namespace

class Tst_long_work : public QObject {
    Q_OBJECT

private slots:
    void whileHeldTheWindowHandlesAKeyAndRepaints_data();
    void whileHeldTheWindowHandlesAKeyAndRepaints();
    void theProgressWindowShowsForSlowWorkOnly();
    void annulerOnAnOpenKeepsEverythingAsItWas();
    void annulerWhileTheCopyIsWrittenLeavesTheOldFileAndNoCopy();
    void annulerIsRefusedOnceTheFileIsWrittenInPlace();
    void aStalledOpenGivenUpThenTheDocumentSavesElsewhere();
    void closingTheWindowDuringAStalledOpenLetsTheProgramEnd();
    void aFileThatTellsNoLengthShowsABusyBar();
};

void Tst_long_work::whileHeldTheWindowHandlesAKeyAndRepaints_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("an Open") << false;
    QTest::newRow("a Save") << true;
}

void Tst_long_work::whileHeldTheWindowHandlesAKeyAndRepaints()
{
    QFETCH(bool, saving);
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Started_program program;
    TForm1& form = program.Form();
    const QString shown = mount.Put("shown.bin", Letters(1 << 20));
    const QString other = mount.Put("other.bin", Letters(1 << 20));
    {
        Modal_script script;
        Open_through_dialog(form, shown, script);
        QVERIFY(script.Done());
    }
    Change_first_byte(form, QStringLiteral("Z"));
    form.ScrollBar1->setFocus();
    Paint_counter painted(*form.Dump);

    int value_while_held = -1;
    int paints_before = -1;
    bool repainted_while_held = false;
    mount.Stall();
    On_event key([&] { return mount.Holding(); },
                 [&] {
                     paints_before = painted.paints;
                     QTest::keyClick(form.ScrollBar1, Qt::Key_PageDown);
                     value_while_held = form.ScrollBar1->value();
                 });
    QString text, title;
    Modal_script script;
    script.Then<QFileDialog>(Choosing(saving ? shown : other));
    // Half a second in, the work still held: the key was handled long before.
    script.Then_left_up<Progress_window>([&](Progress_window&) {
        const auto release = qScopeGuard([&] { mount.Full_speed(); });
        QVERIFY(key.Done());
        QTRY_VERIFY(painted.paints > paints_before);
        repainted_while_held = mount.Holding();
    });
    if (saving)
        script.Then_box(text, title);
    QTest::mouseClick(saving ? form.BitBtn_save : form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
    QCOMPARE(value_while_held, 320);
    QVERIFY(repainted_while_held);
    if (saving) {
        QCOMPARE(text, QStringLiteral("Enregistrement ok"));
        QCOMPARE(Read_whole(mount.Backing("shown.bin")).substr(0, 2), std::string("ZB"));
    } else {
        QCOMPARE(form.Document.File_size, 1 << 20);
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + other);
    }
}

void Tst_long_work::theProgressWindowShowsForSlowWorkOnly()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Started_program program;
    TForm1& form = program.Form();
    const QString small = mount.Put("small.bin", Letters(1000));
    const QString big = mount.Put("big.bin", Letters(1 << 20));

    // At full speed, the Open is over before anything shows.
    {
        Modal_script script;
        Open_through_dialog(form, small, script);
        QVERIFY(script.Done());
        QCOMPARE(script.Unexpected().join(u'|'), QString());
        QCOMPARE(form.Document.File_size, 1000);
    }

    mount.Stall();
    QString label;
    bool button_enabled = false;
    bool application_modal = false;
    Qt::CursorShape pointer = Qt::WaitCursor;
    Qt::CursorShape window_pointer = Qt::ArrowCursor;
    Modal_script script;
    script.Then<QFileDialog>(Choosing(big));
    script.Then_left_up<Progress_window>([&](Progress_window& window) {
        const auto release = qScopeGuard([&] { mount.Full_speed(); });
        label = window.Label_text->text();
        button_enabled = window.Button_annuler->isEnabled();
        application_modal = window.windowModality() == Qt::ApplicationModal;
        pointer = window.cursor().shape();
        window_pointer = form.cursor().shape();
        QCOMPARE(window.Bar->minimum(), 0);
        QCOMPARE(window.Bar->maximum(), 100);
        QCOMPARE(window.Bar->accessibleName(), QStringLiteral("Lecture de big.bin…"));
    });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
    QCOMPARE(label, QStringLiteral("Lecture de big.bin…"));
    QVERIFY(button_enabled);
    QVERIFY(application_modal);
    QCOMPARE(pointer, Qt::ArrowCursor);
    QCOMPARE(window_pointer, Qt::WaitCursor);
    QCOMPARE(form.Document.File_size, 1 << 20);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void Tst_long_work::annulerOnAnOpenKeepsEverythingAsItWas()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Opened_program opened(Letters(4096));
    TForm1& form = opened.Form();
    const QString shown = opened.path;
    Change_first_byte(form, QStringLiteral("Z"));
    {
        Modal_script script;
        script.Then<TForm_rechercher>(Searching_for(QStringLiteral("BCD")));
        QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
        QVERIFY(script.Done());
    }
    QVERIFY(form.BitBtn_suivant->isEnabled());
    const std::string bytes(reinterpret_cast<const char*>(form.Document.Bytes()), 4096);
    const std::optional<std::int64_t> resume = form.Document.Search_resume;
    const int position = form.ScrollBar1->value();
    Tab_to_dump(form);
    QTest::keyClick(form.Dump, Qt::Key_Down);
    QCOMPARE(form.Dump->Caret(), 16);
    const QImage before = Painted(form);

    const QString other = mount.Put("other.bin", Letters(1 << 20));
    mount.Stall();
    Open_given_up(form, other);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel:") + shown);
    QCOMPARE(form.Document.File_size, 4096);
    QCOMPARE(std::string(reinterpret_cast<const char*>(form.Document.Bytes()), 4096), bytes);
    QVERIFY(form.Document.File_modified);
    QVERIFY(form.Document.File_loaded);
    QCOMPARE(form.Document.Search_resume, resume);
    QCOMPARE(form.ScrollBar1->value(), position);
    QVERIFY(form.BitBtn_save->isEnabled());
    QVERIFY(form.BitBtn_rechercher->isEnabled());
    QVERIFY(form.BitBtn_suivant->isEnabled());
    QCOMPARE(form.Dump->Caret(), 16);
    // The click on Ouvrir took the focus: given back, the dump paints its caret as before.
    form.Dump->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Dump);
    QCOMPARE(Painted(form), before);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The read given up ends once the mount lets it.
    mount.Full_speed();
    QTRY_COMPARE(Works_still_running(), 0);
    QCOMPARE(form.Document.File_size, 4096);
}

void Tst_long_work::annulerWhileTheCopyIsWrittenLeavesTheOldFileAndNoCopy()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Started_program program;
    TForm1& form = program.Form();
    const std::string old_bytes = Letters(1 << 20);
    const QString shown = mount.Put("shown.bin", old_bytes);
    {
        Modal_script script;
        Open_through_dialog(form, shown, script);
        QVERIFY(script.Done());
    }
    Change_first_byte(form, QStringLiteral("Z"));

    mount.Stall();
    QStringList copies_while_held;
    Modal_script script;
    script.Then<QFileDialog>(Choosing(shown));
    script.Then_left_up<Progress_window>([&](Progress_window& window) {
        QCOMPARE(window.Label_text->text(), QStringLiteral("Enregistrement de shown.bin…"));
        copies_while_held = Hidden_copies(mount);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());  // no "Enregistrement ok"
    QCOMPARE(copies_while_held.size(), 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // The document goes on with its edits while the save given up may still be held.
    Change_first_byte(form, QStringLiteral("Y"));
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'Y'});
    mount.Full_speed();
    QTRY_COMPARE(Works_still_running(), 0);
    QCOMPARE(Read_whole(mount.Backing("shown.bin")), old_bytes);
    QCOMPARE(Hidden_copies(mount), QStringList());
    QCOMPARE(form.Document.Bytes()[0], std::uint8_t{'Y'});
}

void Tst_long_work::annulerIsRefusedOnceTheFileIsWrittenInPlace()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Started_program program;
    TForm1& form = program.Form();
    const QString shown = mount.Put("shown.bin", Letters(1 << 20));
    // Another name on the same bytes binds them to the file: it is written in place.
    QCOMPARE(::link(mount.Backing("shown.bin").c_str(), mount.Backing("other name.bin").c_str()), 0);
    {
        Modal_script script;
        Open_through_dialog(form, shown, script);
        QVERIFY(script.Done());
    }
    Change_first_byte(form, QStringLiteral("Z"));

    mount.Stall();
    bool enabled_after_escape = true;
    bool still_shown_after_escape = false;
    QString why;
    QString text, title;
    Modal_script script;
    script.Then<QFileDialog>(Choosing(shown));
    script.Then_left_up<Progress_window>([&](Progress_window& window) {
        const auto release = qScopeGuard([&] { mount.Full_speed(); });
        QTRY_VERIFY(!window.Button_annuler->isEnabled());
        QTest::keyClick(&window, Qt::Key_Escape);
        enabled_after_escape = window.Button_annuler->isEnabled();
        still_shown_after_escape = window.isVisible();
        why = window.Label_why->isVisible() ? window.Label_why->text() : QString();
        QCOMPARE(window.Button_annuler->accessibleDescription(), why);
    });
    script.Then_box(text, title);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
    QVERIFY(!enabled_after_escape);
    QVERIFY(still_shown_after_escape);
    QCOMPARE(why, QStringLiteral("Le fichier est en cours d'écriture : l'enregistrement ne peut plus être "
                                 "interrompu."));
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(Read_whole(mount.Backing("other name.bin")).substr(0, 3), std::string("ZBC"));
}

void Tst_long_work::aStalledOpenGivenUpThenTheDocumentSavesElsewhere()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Opened_program opened("ABCDEF");
    TForm1& form = opened.Form();
    Change_first_byte(form, QStringLiteral("Z"));
    const QString other = mount.Put("other.bin", Letters(1 << 20));

    mount.Stall();
    Open_given_up(form, other);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(mount.Holding());  // the read is still held in the system
    QCOMPARE(Works_still_running(), 1);

    const QString elsewhere = QString::fromStdString(opened.folder.File("elsewhere.bin"));
    QString text, title;
    Modal_script script;
    script.Then<QFileDialog>(Choosing(elsewhere));
    script.Then_box(text, title);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    QCOMPARE(Read_whole(elsewhere.toStdString()), std::string("ZBCDEF"));
    mount.Full_speed();
    QTRY_COMPARE(Works_still_running(), 0);
}

// The program ends when its last window closes (QApplication's default): a read held in the
// system must neither keep the window open nor make the close wait for it.
void Tst_long_work::closingTheWindowDuringAStalledOpenLetsTheProgramEnd()
{
    Slow_mount mount;
    if (!mount.Why_not().isEmpty())
        QSKIP(qPrintable(mount.Why_not()));
    Started_program program;
    TForm1& form = program.Form();
    const QString big = mount.Put("big.bin", Letters(1 << 20));
    bool closed = false;
    mount.Stall();
    Modal_script script;
    script.Then<QFileDialog>(Choosing(big));
    script.Then_left_up<Progress_window>([&](Progress_window&) { closed = form.close(); });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY(script.Done());
    QCOMPARE(script.Unexpected().join(u'|'), QString());
    QVERIFY(!form.isVisible());
    QVERIFY(closed);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(mount.Holding());  // the read is still held in the system: nothing waited for it
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
    mount.Full_speed();
    QTRY_COMPARE(Works_still_running(), 0);
}

// A file of the kernel's tells its length only by ending: there is no percent to show.
void Tst_long_work::aFileThatTellsNoLengthShowsABusyBar()
{
    Progress_window window(nullptr, QStringLiteral("Lecture de status…"));
    window.Show_progress(4096, 0);
    QCOMPARE(window.Bar->minimum(), 0);
    QCOMPARE(window.Bar->maximum(), 0);
    window.Show_progress(50, 200);
    QCOMPARE(window.Bar->maximum(), 100);
    QCOMPARE(window.Bar->value(), 25);
}

QUORVEL_TEST_MAIN(Tst_long_work)
#include "tst_long_work.moc"
