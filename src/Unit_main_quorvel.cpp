#include "Unit_main_quorvel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "Unit_about_help.h"
#include "Unit_change_a_caractere.h"
#include "Unit_find_a_string.h"
#include "program/Cursor_override.h"
#include "program/Error_report.h"
#include "program/File_work.h"
#include "view/Char_set.h"
#include "view/Page_layout.h"
#include "widgets/Glyph_button.h"
#include "widgets/Localised_file_delegate.h"
#include "widgets/Window_look.h"

namespace {

constexpr int Line_step = Page_geometry::Bytes_per_line;  // one arrow step: one line
constexpr int Page_step = 320;                            // one page step: 20 lines

// Qt reads "[*]" in a caption as the modified mark; a path must show as it is.
QString Literal_caption(QString text)
{
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// The byte a confirmed change stores: the code of the first character typed (any further
// ones are ignored). None for an empty text or a character the set has no code for.
std::optional<std::uint8_t> First_character_code(const QString& typed)
{
    if (typed.isEmpty())
        return std::nullopt;
    return Char_set::Char_to_byte(typed.front());
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Beep([] { QApplication::beep(); })
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setFixedSize(Client_size);
    move(Designed_position);
    Give_window_look(*this);

    Label1 = new QLabel(QStringLiteral("Quorvel, vue hexa"), this);
    Label1->setGeometry(728, 448, 107, 13);
    Label1->setAttribute(Qt::WA_NoMousePropagation);  // a click on the label is not a click on the dump

    ScrollBar1 = new Dump_scroll_bar(this);
    ScrollBar1->setGeometry(704, 8, 17, 453);
    ScrollBar1->setRange(0, 0);
    ScrollBar1->setFocusPolicy(Qt::StrongFocus);
    ScrollBar1->hide();

    Dump = new Dump_view(Document, *ScrollBar1, Window_font(), this);
    Dump->setGeometry(0, 0, Dump_painter::Area_right, Client_size.height());

    BitBtn_save = new Glyph_button(
        QStringLiteral("&Enregistrer..."), QStringLiteral(":/pictures/enregistrer.png"), QSize(16, 16),
        QStringLiteral("Enregistrer le fichier si au moins une modification à eu lieu."), this);
    BitBtn_save->setGeometry(728, 40, 105, 25);
    BitBtn_rechercher = new Glyph_button(QStringLiteral("&Rechercher..."), QStringLiteral(":/pictures/rechercher.png"),
                                         QSize(13, 12), QStringLiteral("Rechercher une chaine de caratère."), this);
    BitBtn_rechercher->setGeometry(728, 72, 105, 25);
    BitBtn_About = new Glyph_button(QStringLiteral("Á propos..."), QStringLiteral(":/pictures/a_propos.png"),
                                    QSize(12, 16), QStringLiteral("Á propos..."), this);
    BitBtn_About->setGeometry(728, 136, 105, 25);
    BitBtn_suivant = new Glyph_button(
        QStringLiteral("Suivant..."), QStringLiteral(":/pictures/suivant.png"), QSize(13, 12),
        QStringLiteral("Rechercher une occurance suivante de la même chaine de caractère(s)."), this);
    BitBtn_suivant->setGeometry(728, 104, 105, 25);
    BitBtn_suivant->Set_hint_shown(false);  // its hint is kept but never shown
    BitBtn_Ouvrir = new Glyph_button(QStringLiteral("&Ouvrir..."), QStringLiteral(":/pictures/ouvrir.png"),
                                     QSize(18, 16), QString(), this);
    BitBtn_Ouvrir->setGeometry(728, 8, 105, 25);

    // The dump comes right after the scroll bar, so that Ouvrir then Tab still reaches the
    // scroll bar first. Qt orders only widgets that take the focus; the dump takes it once a
    // file is shown.
    Dump->File_shown();
    setTabOrder(ScrollBar1, Dump);
    setTabOrder(Dump, BitBtn_save);
    setTabOrder(BitBtn_save, BitBtn_rechercher);
    setTabOrder(BitBtn_rechercher, BitBtn_About);
    setTabOrder(BitBtn_About, BitBtn_suivant);
    setTabOrder(BitBtn_suivant, BitBtn_Ouvrir);
    Dump->setFocusPolicy(Qt::NoFocus);

    OpenDialog1 = new File_dialog(this);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);  // a name that does not exist is accepted
    OpenDialog1->setNameFilter(QStringLiteral("Tous les fichiers (*)"));
    Localise_file_list(*OpenDialog1);

    SaveDialog1 = new File_dialog(this);
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    Localise_file_list(*SaveDialog1);

    connect(ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) { ScrollBar1Scroll(action); });
    connect(Dump, &Dump_view::Byte_chosen, this, [this](std::int64_t index) {
        Run_command([this, index] { With_wait_cursor([this, index] { Change_byte(index); }); });
    });
    connect(BitBtn_Ouvrir, &QPushButton::clicked, this, [this] { BitBtn_OuvrirClick(); });
    connect(BitBtn_save, &QPushButton::clicked, this, [this] { BitBtn_saveClick(); });
    connect(BitBtn_rechercher, &QPushButton::clicked, this, [this] { BitBtn_rechercherClick(); });
    connect(BitBtn_suivant, &QPushButton::clicked, this, [this] { BitBtn_suivantClick(); });
    connect(BitBtn_About, &QPushButton::clicked, this, [this] { BitBtn_AboutClick(); });
}

TForm1::~TForm1() = default;

void TForm1::Use_dialogs(TForm_change_a_char& change_a_char, TForm_rechercher& rechercher, TForm_About_help& about)
{
    change_a_char_ = &change_a_char;
    rechercher_ = &rechercher;
    about_ = &about;
}

bool TForm1::event(QEvent* event)
{
    // The start-up state is set when the window first comes up, never again.
    if (!activated_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)) {
        activated_ = true;
        FormActivate();
    }
    return QWidget::event(event);
}

void TForm1::FormActivate()
{
    Run_command([this] {
        Document.File_loaded = false;
        Document.File_modified = false;
        Document.File_buffer = Document_bytes();
        ScrollBar1->hide();
        BitBtn_save->setEnabled(false);
        BitBtn_rechercher->setEnabled(false);
        Document.Search_resume.reset();
        BitBtn_suivant->setEnabled(false);
    });
}

void TForm1::ScrollBar1Scroll(int)
{
    Dump->update();
}

void TForm1::mousePressEvent(QMouseEvent* event)
{
    click_.Pressed(*event, rect());
}

void TForm1::mouseReleaseEvent(QMouseEvent* event)
{
    if (const std::optional<QPoint> at = click_.Released(*event, rect()))
        FormClick(*at);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent*)
{
    click_.Double_pressed();
}

void TForm1::wheelEvent(QWheelEvent* event)
{
    // Only over the dump, and only while a file is shown.
    if (!ScrollBar1->isVisible() || event->position().x() >= Dump_painter::Area_right) {
        event->ignore();
        return;
    }
    ScrollBar1->Turn_wheel(event->angleDelta().y());
    event->accept();
}

void TForm1::FormClick(QPoint at)
{
    Run_command([this, at] {
        With_wait_cursor([this, at] {
            if (!Document.File_loaded) {
                Beep();
                return;
            }
            const std::optional<std::int64_t> hit = Hit_test(Document, ScrollBar1->value(), at.x(), at.y());
            if (hit)
                Change_byte(*hit);
        });
    });
}

// Asks for the byte's new character and stores it: a click on the byte, or Enter or Space
// on the dump's caret.
void TForm1::Change_byte(std::int64_t index)
{
    const std::uint8_t old_byte = Document.Bytes()[index];
    const std::optional<QString> typed = Ask_new_character(index, old_byte);
    if (!typed)
        return;
    const std::optional<std::uint8_t> code = First_character_code(*typed);
    if (!code) {
        Beep();  // nothing typed, or a character the set has no code for
        return;
    }
    Document.Replace_byte(index, *code);
    Dump->Byte_replaced(index, old_byte);
    BitBtn_save->setEnabled(true);
}

// Shows the change dialog with the byte's character; the text typed, or none when the
// dialog was closed without OK.
std::optional<QString> TForm1::Ask_new_character(std::int64_t index, std::uint8_t old_byte)
{
    change_a_char_->Describe_byte(index, old_byte);
    // Byte 0 has no character to show: the box starts empty.
    change_a_char_->Edit_change->setText(old_byte == 0 ? QString() : QString(Char_set::Byte_to_char(old_byte)));
    // The user types into the dialog.
    if (With_cursor(Qt::ArrowCursor, [this] { return change_a_char_->exec(); }) != QDialog::Accepted)
        return std::nullopt;
    return change_a_char_->Edit_change->text();
}

void TForm1::BitBtn_OuvrirClick()
{
    Run_command([this] {
        const std::optional<QString> path = Ask_file_to_open();
        if (!path)
            return;
        Document.File_loaded = true;
        // Only a read changes what the window describes: after a failure, or an Open given
        // up, it keeps describing the document still shown, its caret where it was.
        if (Load_off_thread(*this, Document, *path, boxes_)) {
            Show_read_file(*path);
            Dump->File_replaced();
        }
    });
}

std::optional<QString> TForm1::Ask_file_to_open()
{
    OpenDialog1->Propose(QDir::rootPath(), open_dialog_path_);
    std::optional<QString> path = OpenDialog1->Choose();
    if (path)
        open_dialog_path_ = *path;
    return path;
}

void TForm1::Show_read_file(const QString& path)
{
    Dump->File_shown();
    ScrollBar1->show();
    ScrollBar1->setMinimum(0);
    ScrollBar1->setValue(0);
    ScrollBar1->setMaximum(Document.File_size);
    ScrollBar1->setSingleStep(Line_step);
    ScrollBar1->setPageStep(Page_step);
    BitBtn_rechercher->setEnabled(true);
    setWindowTitle(Literal_caption(QStringLiteral("Quorvel:") + path));
    open_path_ = path;
    Document.Search_resume.reset();
    BitBtn_suivant->setEnabled(false);
}

void TForm1::BitBtn_saveClick()
{
    Run_command([this] {
        if (!Document.File_modified) {
            Beep();
            return;
        }
        const std::optional<QString> path = Ask_file_to_save();
        if (!path)
            return;
        if (Save_off_thread(*this, Document, *path))
            Show_message_box(QStringLiteral("Enregistrement ok"), QStringLiteral("Quorvel"));
    });
}

// The save dialog proposes the file whose bytes are shown.
std::optional<QString> TForm1::Ask_file_to_save()
{
    SaveDialog1->Propose(QDir::rootPath(), open_path_);
    return SaveDialog1->Choose();
}

void TForm1::BitBtn_rechercherClick()
{
    Run_command([this] {
        if (rechercher_->exec() != QDialog::Accepted)
            return;
        const std::optional<std::string> text = Text_to_search();
        if (!text)
            return;
        if (const std::optional<std::int64_t> match = With_wait_cursor([&] { return Document.Find_first(*text); }))
            Show_match(*match + 1);  // one past the match, as the search has always shown it
    });
}

void TForm1::BitBtn_suivantClick()
{
    Run_command([this] {
        // The text now in the dialog, which may differ from the last search's.
        const std::optional<std::string> text = Text_to_search();
        if (!text) {
            // It occurs nowhere: like any search that found nothing, the next one starts over.
            Document.Search_resume = 0;
            return;
        }
        if (const std::optional<std::int64_t> match = With_wait_cursor([&] { return Document.Find_next(*text); }))
            Show_match(*match);
    });
}

// The search dialog's text in the file's 8-bit codes; none when a character is outside the
// set, as such a text cannot occur in the bytes.
std::optional<std::string> TForm1::Text_to_search() const
{
    return Char_set::Encode(rechercher_->Edit_chaine_a_rechercher->text());
}

void TForm1::Show_match(std::int64_t position)
{
    ScrollBar1->setValue(static_cast<int>(position));
    Dump->update();
    BitBtn_suivant->setEnabled(true);
}

void TForm1::BitBtn_AboutClick()
{
    Run_command([this] { about_->exec(); });
}
