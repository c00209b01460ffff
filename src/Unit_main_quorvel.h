#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/TDump_document.h"
#include "program/Window_message_box.h"
#include "widgets/Dump_scroll_bar.h"
#include "widgets/Dump_view.h"
#include "widgets/File_dialog.h"
#include "widgets/Window_click.h"

class Glyph_button;
class QLabel;
class TForm_About_help;
class TForm_change_a_char;
class TForm_rechercher;

// The main window: the dump area, its scroll bar and the column of command buttons. Owns
// the program's one byte document; its handlers drive the document and the dialogs, then
// ask the dump for a repaint, and the dump draws the page from the document and the scroll
// bar. Clicks and the wheel over the dump come here.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint Designed_position{327, 198};
    static constexpr QSize Client_size{838, 466};

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The three dialogs the commands show, created once at start-up by their owner.
    void Use_dialogs(TForm_change_a_char& change_a_char, TForm_rechercher& rechercher, TForm_About_help& about);

    TDump_document Document;

    Dump_view* Dump = nullptr;
    QLabel* Label1 = nullptr;
    Dump_scroll_bar* ScrollBar1 = nullptr;
    Glyph_button* BitBtn_save = nullptr;
    Glyph_button* BitBtn_rechercher = nullptr;
    Glyph_button* BitBtn_About = nullptr;
    Glyph_button* BitBtn_suivant = nullptr;
    Glyph_button* BitBtn_Ouvrir = nullptr;
    File_dialog* OpenDialog1 = nullptr;
    File_dialog* SaveDialog1 = nullptr;

    // The default system sound; replaceable so that a beep can be observed.
    std::function<void()> Beep;

    void FormActivate();
    void FormClick(QPoint at);
    void ScrollBar1Scroll(int action);
    void BitBtn_OuvrirClick();
    void BitBtn_saveClick();
    void BitBtn_rechercherClick();
    void BitBtn_suivantClick();
    void BitBtn_AboutClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::optional<QString> Ask_file_to_open();
    std::optional<QString> Ask_file_to_save();
    void Show_read_file(const QString& path);
    void Change_byte(std::int64_t index);
    std::optional<QString> Ask_new_character(std::int64_t index, std::uint8_t old_byte);
    std::optional<std::string> Text_to_search() const;
    void Show_match(std::int64_t position);

    Window_message_box boxes_;
    TForm_change_a_char* change_a_char_ = nullptr;
    TForm_rechercher* rechercher_ = nullptr;
    TForm_About_help* about_ = nullptr;
    // The full path of the file whose bytes are shown, as in the caption: what Save
    // proposes. An open that read nothing leaves it, so a save never goes to a file
    // whose bytes the user did not see.
    QString open_path_;
    // The full path last confirmed in the open dialog, read or not: what it proposes next.
    QString open_dialog_path_;
    bool activated_ = false;  // FormActivate runs once, at start-up
    Window_click click_;
};
