// The real main window driven through many random steps from a seed: opens of real files of
// several sizes (and of missing ones), clicks on cells with the change dialog answered or
// closed, scroll bar steps, scroll keys, the wheel, searches, Suivant, saves to scratch files,
// through the mouse, the access keys (Alt+O, Alt+E, Alt+R) and Enter on a focused button.
// After every step the document and the window must be what a plain model of the program
// says; after every save the file on disk must hold the model's bytes.
//
// QUORVEL_SOAK_STEPS sets the number of steps, QUORVEL_SOAK_SECONDS a time after which no
// new step starts (with both, whichever comes first; with neither, a short run), and
// QUORVEL_SOAK_SEED the seed. The seed is printed first; a failure prints the settings that
// replay it.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"

namespace {

using Position = std::optional<std::int64_t>;

// Characters the soak types, with their codes in the program's character set (none: the
// set has no code for it).
struct Typed_char {
    char16_t character;
    std::optional<std::uint8_t> code;
};
const Typed_char Typed_chars[] = {
    {u'a', 0x61},      {u'b', 0x62},      {u'c', 0x63},
    {u'd', 0x64},      {u'Z', 0x5A},      {u'\u00E9', 0xE9},
    {u'\u20AC', 0x80}, {u'\u00FF', 0xFF}, {u'\u03A9', std::nullopt},
};

// The program as it should be, kept the plain way.
struct Model {
    std::string bytes;
    bool modified = false;
    Position resume;
    int position = 0;
    int wheel_rest = 0;
    bool suivant_enabled = false;
    QString search_text;
    QString caption;
    std::map<QString, std::string> saved;  // what each scratch file holds
    int beeps = 0;
    int edits = 0, matches = 0, saves = 0;  // how much the run really did, for its summary

    bool Match_at(std::int64_t p, const std::string& text) const
    {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (p + static_cast<std::int64_t>(k) >= static_cast<std::int64_t>(bytes.size()) ||
                bytes[static_cast<std::size_t>(p) + k] != text[k])
                return false;
        return true;
    }
    char At(std::int64_t p) const
    {
        return p < static_cast<std::int64_t>(bytes.size()) ? bytes[static_cast<std::size_t>(p)] : '\0';
    }
    Position Scan(std::int64_t p, const std::string& text)
    {
        for (; At(p) != '\0'; ++p)
            if (Match_at(p, text)) {
                resume = p + 1;
                return p;
            }
        return std::nullopt;
    }
    Position Find_first(const std::string& text) { return Scan(0, text); }
    Position Find_next(const std::string& text)
    {
        std::int64_t p = 0;
        if (resume)
            p = *resume;
        else
            while (At(p) != '\0')
                ++p;
        if (const Position found = Scan(p, text))
            return found;
        resume = 0;
        return Scan(0, text);
    }
    void Scroll_to(std::int64_t to) { position = static_cast<int>(std::clamp<std::int64_t>(to, 0, bytes.size())); }
};

// The codes of a text, or none when a character has none.
std::optional<std::string> Codes(const QString& text)
{
    std::string codes;
    for (const QChar c : text) {
        const auto known = std::find_if(std::begin(Typed_chars), std::end(Typed_chars),
                                        [c](const Typed_char& t) { return t.character == c.unicode(); });
        if (known == std::end(Typed_chars) || !known->code)
            return std::nullopt;
        codes += static_cast<char>(*known->code);
    }
    return codes;
}

int Environment_number(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The offscreen platform says this each time a message box fixes its size: a long run would
// drown its own report in it, and reach Qt Test's limit of warnings, past which it shows
// no more messages.
QtMessageHandler qt_test_handler = nullptr;
void Without_size_hint_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qt_test_handler(type, context, message);
}

}  // namespace

class Tst_window_soak : public QObject {
    Q_OBJECT

public:
    // Qt Test ends a test function after five minutes. A run asked to last longer gets its
    // time and two minutes more (at 5 steps a second at the slowest, when it is given in
    // steps), unless QTEST_FUNCTION_TIMEOUT is set by hand. Built before Qt Test reads it.
    Tst_window_soak()
    {
        const int seconds = Environment_number("QUORVEL_SOAK_SECONDS", 0);
        const int steps = Environment_number("QUORVEL_SOAK_STEPS", 0);
        if (qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT") || (seconds == 0 && steps == 0))
            return;
        const long long run = seconds > 0 ? seconds : steps / 5;
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((run + 120) * 1000));
    }

private slots:
    void initTestCase() { qt_test_handler = qInstallMessageHandler(Without_size_hint_warnings); }
    void cleanupTestCase() { qInstallMessageHandler(qt_test_handler); }
    void randomStepsKeepTheDocumentAsTheModelSays();

private:
    QString Random_text(int most);
    void Step(int number);
    void Click_a_cell();
    void Click_no_cell();
    void Scroll_bar_step();
    void Scroll_key();
    void Wheel();
    void Search();
    void Next();
    void Save();
    void Open_some_file(int number);
    void Open(const QString& path, bool exists);
    void Press_key(QAbstractButton& button, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::AltModifier);
    void Compare(int number);

    std::mt19937 random_;
    Temp_folder folder_;
    std::map<QString, std::string> originals_;  // the files opened, never saved over
    std::vector<QString> scratches_;            // where saves go
    Started_program* program_ = nullptr;
    Model model_;
};

QString Tst_window_soak::Random_text(int most)
{
    QString text;
    const int size = std::uniform_int_distribution<int>(0, most)(random_);
    for (int k = 0; k < size; ++k) {
        // Mostly the letters the file is made of, so that searches find things.
        const std::size_t pick = random_() % 10 < 8 ? random_() % 4 : random_() % std::size(Typed_chars);
        text += QChar(Typed_chars[pick].character);
    }
    return text;
}

void Tst_window_soak::randomStepsKeepTheDocumentAsTheModelSays()
{
    const int seconds = Environment_number("QUORVEL_SOAK_SECONDS", 0);
    const int steps = Environment_number("QUORVEL_SOAK_STEPS", seconds > 0 ? INT32_MAX : 400);
    const int seed = Environment_number("QUORVEL_SOAK_SEED", 20261216);
    qInfo("soak: seed %d, at most %d steps%s", seed, steps,
          seconds > 0 ? qPrintable(QStringLiteral(", %1 s").arg(seconds)) : "");
    random_.seed(static_cast<std::mt19937::result_type>(seed));

    // Letters a to d with a few other bytes and rare zeros, which end the searches' scans:
    // no bytes, one, a few pages, and some 200 pages.
    QString first;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3000}, std::size_t{100000}}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            const unsigned r = random_() % 1000;
            byte = r < 3 ? '\0' : r < 100 ? static_cast<char>(random_() % 256) : static_cast<char>('a' + random_() % 4);
        }
        const QString path = QString::fromStdString(folder_.Write("soak-" + std::to_string(size) + ".bin", bytes));
        originals_[path] = bytes;
        if (size == 3000)
            first = path;
    }
    for (const char* name : {"saved-1.bin", "saved-2.bin"})
        scratches_.push_back(QString::fromStdString(folder_.File(name)));

    Started_program program;
    program_ = &program;
    QVERIFY(QTest::qWaitForWindowExposed(&program.Form()));
    Open(first, true);
    QElapsedTimer clock;
    clock.start();
    int number = 1;
    for (; number <= steps && (seconds == 0 || clock.elapsed() < seconds * 1000LL); ++number) {
        Step(number);
        if (QTest::currentTestFailed()) {
            qInfo("soak: failed at step %d; replay with QUORVEL_SOAK_SEED=%d QUORVEL_SOAK_STEPS=%d", number, seed,
                  number);
            return;
        }
    }

    qInfo("soak: %d steps in %lld s: %d bytes changed by clicks, %d matches, %d saves, %d beeps", number - 1,
          clock.elapsed() / 1000, model_.edits, model_.matches, model_.saves, model_.beeps);
    QVERIFY(!model_.saved.empty());
    for (const auto& [path, bytes] : model_.saved)
        QCOMPARE(Read_whole(path.toStdString()), bytes);
    for (const auto& [path, bytes] : originals_)
        QCOMPARE(Read_whole(path.toStdString()), bytes);
    program_ = nullptr;
}

void Tst_window_soak::Step(int number)
{
    const unsigned pick = random_() % 100;
    if (pick < 28)
        Click_a_cell();
    else if (pick < 32)
        Click_no_cell();
    else if (pick < 42)
        Scroll_bar_step();
    else if (pick < 50)
        Scroll_key();
    else if (pick < 60)
        Wheel();
    else if (pick < 70)
        Search();
    else if (pick < 86)
        Next();
    else if (pick < 94)
        Save();
    else
        Open_some_file(number);
    Compare(number);
}

void Tst_window_soak::Click_a_cell()
{
    TForm1& form = program_->Form();
    const int start = model_.position / 16 * 16;
    const int shown = std::min<int>(static_cast<int>(model_.bytes.size()) - start, 16 * 23);  // whole lines in view
    if (shown <= 0)
        return Click_no_cell();
    const int k = std::uniform_int_distribution<int>(0, shown - 1)(random_);
    const int column = k % 16, line = k / 16;
    const bool on_code = random_() % 2 == 0;
    const QPoint at(on_code ? 60 + 24 * column + static_cast<int>(random_() % 20)
                            : 500 + 12 * column + static_cast<int>(random_() % 12),
                    20 * line + static_cast<int>(random_() % 20));
    const std::size_t index = static_cast<std::size_t>(start + k);
    const std::uint8_t old_byte = static_cast<std::uint8_t>(model_.bytes[index]);

    // The answer: close the box, confirm it emptied, or type one or two characters.
    const unsigned answer = random_() % 10;
    const QString typed = answer < 2 ? QString() : Random_text(2);
    const bool close = answer == 0 || (typed.isEmpty() && old_byte == 0);  // an unchanged box cannot confirm
    QString shown_text;
    Modal_script script;
    script.Then<TForm_change_a_char>([&](TForm_change_a_char& dialog) {
        shown_text = dialog.Edit_change->text();
        if (close) {
            dialog.close();
            return;
        }
        Type_and_confirm(dialog, typed);  // replaces the shown character, which comes selected
    });
    Click_window(form, at);
    QVERIFY2(script.Done(), "the change dialog did not come up");
    QCOMPARE(script.Unexpected(), QStringList());
    // Byte 0 shows an empty box; any other its character.
    QCOMPARE(shown_text.isEmpty(), old_byte == 0);
    if (close)
        return;
    const std::optional<std::string> codes = Codes(typed.left(1));
    if (typed.isEmpty() || !codes) {
        ++model_.beeps;
        return;
    }
    model_.bytes[index] = (*codes)[0];
    model_.modified = true;
    ++model_.edits;
}

void Tst_window_soak::Click_no_cell()
{
    // Between two codes, or left of the codes: no byte, no dialog.
    const int line = static_cast<int>(random_() % 23);
    const QPoint at = random_() % 2
                          ? QPoint(80 + 24 * static_cast<int>(random_() % 15) + static_cast<int>(random_() % 4),
                                   20 * line + 5)
                          : QPoint(static_cast<int>(random_() % 60), 20 * line + 5);
    Modal_script script;
    Click_window(program_->Form(), at);
    QCOMPARE(script.Unexpected(), QStringList());
}

void Tst_window_soak::Scroll_bar_step()
{
    struct Action {
        QAbstractSlider::SliderAction action;
        int step;
    };
    const Action actions[] = {
        {QAbstractSlider::SliderSingleStepAdd, 16},   {QAbstractSlider::SliderSingleStepSub, -16},
        {QAbstractSlider::SliderPageStepAdd, 320},    {QAbstractSlider::SliderPageStepSub, -320},
        {QAbstractSlider::SliderToMinimum, -1 << 30}, {QAbstractSlider::SliderToMaximum, 1 << 30},
    };
    // The ends are rare, so that the view wanders through the middle of the file too.
    const Action& chosen = actions[random_() % 20 == 0 ? 4 + random_() % 2 : random_() % 4];
    program_->Form().ScrollBar1->triggerAction(chosen.action);
    model_.Scroll_to(std::int64_t{model_.position} + chosen.step);
}

void Tst_window_soak::Scroll_key()
{
    // The keys of the scroll bar, which has the keyboard focus; Left and Right step as Up and
    // Down. The ends are rare, as for the bar's own steps.
    struct Key_step {
        Qt::Key key;
        int step;
    };
    const Key_step keys[] = {
        {Qt::Key_Down, 16},      {Qt::Key_Up, -16},      {Qt::Key_Right, 16},      {Qt::Key_Left, -16},
        {Qt::Key_PageDown, 320}, {Qt::Key_PageUp, -320}, {Qt::Key_Home, -1 << 30}, {Qt::Key_End, 1 << 30},
    };
    const Key_step& chosen = keys[random_() % 20 == 0 ? 6 + random_() % 2 : random_() % 6];
    TForm1& form = program_->Form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ScrollBar1->setFocus();
    QTest::keyClick(form.windowHandle(), chosen.key);
    model_.Scroll_to(std::int64_t{model_.position} + chosen.step);
}

void Tst_window_soak::Press_key(QAbstractButton& button, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    TForm1& form = program_->Form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), key, modifiers);
    // A key shows the button pressed for a moment and clicks it as it comes up.
    QVERIFY(QTest::qWaitFor([&] { return !button.isDown(); }));
}

void Tst_window_soak::Wheel()
{
    TForm1& form = program_->Form();
    // Whole notches and parts of one; over the dump area or over the buttons (ignored there).
    const int deltas[] = {120, -120, 240, -240, 40, -40, 60, -60};
    const int delta = deltas[random_() % std::size(deltas)];
    const bool over_dump = random_() % 8 != 0;
    const QPointF at(over_dump ? 300 : 760, 200);
    Turn_wheel(form, at, delta);
    if (!over_dump)
        return;
    model_.wheel_rest += delta;
    const int notches = model_.wheel_rest / 120;
    model_.wheel_rest %= 120;
    model_.Scroll_to(std::int64_t{model_.position} - notches * QApplication::wheelScrollLines() * 16);
}

void Tst_window_soak::Search()
{
    TForm1& form = program_->Form();
    const QString text = Random_text(3);
    const bool close_box = random_() % 6 == 0;
    Modal_script script;
    script.Then<TForm_rechercher>([&](TForm_rechercher& dialog) {
        QLineEdit* edit = dialog.Edit_chaine_a_rechercher;
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        Type_text(edit, text);
        if (!close_box)
            QTest::keyClick(edit, Qt::Key_Return);
        if (dialog.isVisible())
            dialog.close();  // the close box; also what ends the dialog when Chercher is disabled
    });
    if (random_() % 3 == 0)
        Press_key(*form.BitBtn_rechercher, Qt::Key_R);
    else
        QTest::mouseClick(form.BitBtn_rechercher, Qt::LeftButton);
    QVERIFY2(script.Done(), "the search dialog did not come up");
    QCOMPARE(script.Unexpected(), QStringList());
    model_.search_text = text;  // the dialog keeps its text, also when closed
    if (close_box || text.isEmpty())
        return;
    const std::optional<std::string> codes = Codes(text);
    if (!codes)
        return;
    if (const Position found = model_.Find_first(*codes)) {
        model_.Scroll_to(*found + 1);
        model_.suivant_enabled = true;
        ++model_.matches;
    }
}

void Tst_window_soak::Next()
{
    TForm1& form = program_->Form();
    if (!model_.suivant_enabled)
        return Search();
    if (random_() % 4 == 0) {
        form.BitBtn_suivant->setFocus();
        Press_key(*form.BitBtn_suivant, Qt::Key_Return, Qt::NoModifier);
    } else {
        QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
    }
    const std::optional<std::string> codes = Codes(model_.search_text);
    if (!codes) {
        model_.resume = 0;
        return;
    }
    if (const Position found = model_.Find_next(*codes)) {
        model_.Scroll_to(*found);
        ++model_.matches;
    }
}

void Tst_window_soak::Save()
{
    TForm1& form = program_->Form();
    const bool by_key = random_() % 3 == 0;
    if (!model_.modified) {
        QVERIFY(!form.BitBtn_save->isEnabled());
        if (!by_key)
            return Click_a_cell();
        Modal_script script;  // Alt+E on the disabled button brings nothing up
        Press_key(*form.BitBtn_save, Qt::Key_E);
        QCOMPARE(script.Unexpected(), QStringList());
        return;
    }
    const bool cancel = random_() % 8 == 0;
    const QString target = scratches_[random_() % scratches_.size()];
    QString text, title;
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        if (cancel)
            dialog.reject();
        else
            Choose_in_file_dialog(dialog, target);
    });
    if (!cancel)
        script.Then_box(text, title);
    if (by_key)
        Press_key(*form.BitBtn_save, Qt::Key_E);
    else
        QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY2(script.Done(), "the save dialog or its box did not come up");
    QCOMPARE(script.Unexpected(), QStringList());
    if (cancel)
        return;
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    // On disk now, whatever comes next.
    QCOMPARE(Read_whole(target.toStdString()), model_.bytes);
    model_.saved[target] = model_.bytes;
    ++model_.saves;
}

void Tst_window_soak::Open_some_file(int number)
{
    // A missing file now and then; otherwise one of the files, or one saved before.
    const unsigned pick = random_() % 10;
    if (pick < 2)
        return Open(QString::fromStdString(folder_.File("missing-" + std::to_string(number) + ".bin")), false);
    if (pick < 5 && !model_.saved.empty())
        return Open(std::next(model_.saved.begin(), random_() % model_.saved.size())->first, true);
    // The files of a few and of many pages more often than those that show next to nothing.
    const unsigned r = random_() % 8;
    const int size = r == 0 ? 0 : r == 1 ? 1 : r < 5 ? 3000 : 100000;
    Open(QString::fromStdString(folder_.File("soak-" + std::to_string(size) + ".bin")), true);
}

void Tst_window_soak::Open(const QString& path, bool exists)
{
    TForm1& form = program_->Form();
    Modal_script script;
    script.Then<QFileDialog>([path](QFileDialog& dialog) { Choose_in_file_dialog(dialog, path); });
    if (random_() % 3 == 0)
        Press_key(*form.BitBtn_Ouvrir, Qt::Key_O);
    else
        QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
    QVERIFY2(script.Done(), "the open dialog did not come up");
    QCOMPARE(script.Unexpected(), QStringList());  // a missing file is passed over in silence
    if (!exists)
        return;
    model_.bytes = Read_whole(path.toStdString());
    model_.position = 0;
    model_.resume.reset();
    model_.suivant_enabled = false;
    model_.caption = QStringLiteral("Quorvel:") + path;
}

void Tst_window_soak::Compare(int number)
{
    TForm1& form = program_->Form();
    const TDump_document& document = form.Document;
    const QByteArray where = "after step " + QByteArray::number(number);
    QVERIFY2(document.File_loaded, where);
    QVERIFY2(document.File_size == static_cast<std::int32_t>(model_.bytes.size()), where);
    QVERIFY2(std::memcmp(document.Bytes(), model_.bytes.data(), model_.bytes.size()) == 0, where);
    QVERIFY2(document.Bytes()[model_.bytes.size()] == 0, where);
    QVERIFY2(document.File_modified == model_.modified, where);
    QVERIFY2(document.Search_resume == model_.resume, where);
    QVERIFY2(form.ScrollBar1->maximum() == static_cast<int>(model_.bytes.size()), where);
    QVERIFY2(form.ScrollBar1->value() == model_.position, where + ": position " +
                                                              QByteArray::number(form.ScrollBar1->value()) +
                                                              " instead of " + QByteArray::number(model_.position));
    QVERIFY2(form.BitBtn_save->isEnabled() == model_.modified, where);
    QVERIFY2(form.BitBtn_suivant->isEnabled() == model_.suivant_enabled, where);
    QVERIFY2(form.windowTitle() == model_.caption, where);
    QVERIFY2(program_->beeps == model_.beeps, where);
    QVERIFY2(QApplication::overrideCursor() == nullptr, where);
    QVERIFY2(QApplication::activeModalWidget() == nullptr, where);
}

QUORVEL_TEST_MAIN(Tst_window_soak)
#include "tst_window_soak.moc"
