// The real main window driven through many random steps from a fixed seed: clicks on cells
// with the change dialog answered or closed, scroll bar steps, the wheel, searches, Suivant,
// saves to a scratch file, reopening what was saved and opens of missing files. After every
// step the document and the window must be what a plain model of the program says; at the
// end the saved file must hold the model's bytes.
//
// QUORVEL_SOAK_STEPS sets the number of steps (a short run by default), QUORVEL_SOAK_SEED
// the seed.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    std::optional<std::string> saved;  // what the scratch file holds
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

}  // namespace

class Tst_window_soak : public QObject {
    Q_OBJECT

private slots:
    void randomStepsKeepTheDocumentAsTheModelSays();

private:
    QString Random_text(int most);
    void Step(int number);
    void Click_a_cell();
    void Click_no_cell();
    void Scroll_bar_step();
    void Wheel();
    void Search();
    void Next();
    void Save();
    void Open(const QString& path, bool exists);
    void Compare(int number);

    std::mt19937 random_;
    Temp_folder folder_;
    QString original_;
    QString scratch_;
    std::string original_bytes_;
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
    const int steps = Environment_number("QUORVEL_SOAK_STEPS", 400);
    const int seed = Environment_number("QUORVEL_SOAK_SEED", 20261216);
    qInfo("soak: %d steps, seed %d", steps, seed);
    random_.seed(static_cast<std::mt19937::result_type>(seed));

    // Letters a to d with a few other bytes and rare zeros, which end the searches' scans.
    original_bytes_.resize(3000);
    for (char& byte : original_bytes_) {
        const unsigned r = random_() % 1000;
        byte = r < 3 ? '\0' : r < 100 ? static_cast<char>(random_() % 256) : static_cast<char>('a' + random_() % 4);
    }
    original_ = QString::fromStdString(folder_.Write("soak.bin", original_bytes_));
    scratch_ = QString::fromStdString(folder_.File("scratch.bin"));

    Started_program program;
    program_ = &program;
    QVERIFY(QTest::qWaitForWindowExposed(&program.Form()));
    Open(original_, true);
    for (int number = 1; number <= steps; ++number) {
        Step(number);
        if (QTest::currentTestFailed())
            return;
    }

    qInfo("soak: %d bytes changed by clicks, %d matches, %d saves, %d beeps", model_.edits, model_.matches,
          model_.saves, model_.beeps);
    QVERIFY(model_.saved.has_value());
    QCOMPARE(Read_whole(scratch_.toStdString()), *model_.saved);
    QCOMPARE(Read_whole(original_.toStdString()), original_bytes_);
    program_ = nullptr;
}

void Tst_window_soak::Step(int number)
{
    const unsigned pick = random_() % 100;
    if (pick < 30)
        Click_a_cell();
    else if (pick < 34)
        Click_no_cell();
    else if (pick < 50)
        Scroll_bar_step();
    else if (pick < 62)
        Wheel();
    else if (pick < 72)
        Search();
    else if (pick < 88)
        Next();
    else if (pick < 95)
        Save();
    else if (pick < 98 || !model_.saved)
        Open(QString::fromStdString(folder_.File("missing-" + std::to_string(number) + ".bin")), false);
    else
        Open(scratch_, true);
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
    QTest::mouseClick(form.BitBtn_suivant, Qt::LeftButton);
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
    if (!model_.modified) {
        QVERIFY(!form.BitBtn_save->isEnabled());
        return Click_a_cell();
    }
    const bool cancel = random_() % 8 == 0;
    QString text, title;
    Modal_script script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
        if (cancel)
            dialog.reject();
        else
            Choose_in_file_dialog(dialog, scratch_);
    });
    if (!cancel)
        script.Then_box(text, title);
    QTest::mouseClick(form.BitBtn_save, Qt::LeftButton);
    QVERIFY2(script.Done(), "the save dialog or its box did not come up");
    QCOMPARE(script.Unexpected(), QStringList());
    if (cancel)
        return;
    QCOMPARE(text, QStringLiteral("Enregistrement ok"));
    model_.saved = model_.bytes;
    ++model_.saves;
}

void Tst_window_soak::Open(const QString& path, bool exists)
{
    TForm1& form = program_->Form();
    Modal_script script;
    Open_through_dialog(form, path, script);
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
