#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "Modal_script.h"
#include "Quorvel_windows.h"
#include "Temp_folder.h"
#include "widgets/Glyph_button.h"

// The four windows exactly as the program builds them, the main window shown, with its
// beeps counted instead of sounded.
struct Started_program {
    Started_program() : windows(std::make_unique<Quorvel_windows>())
    {
        windows->Form1.Beep = [this] { ++beeps; };
        windows->Form1.show();
    }
    TForm1& Form() { return windows->Form1; }

    std::unique_ptr<Quorvel_windows> windows;
    int beeps = 0;
};

// Types a full path into a file dialog's name box and confirms it, as a user would with
// the dialog's own button. (A user typing has the focus in the box, which makes the dialog
// drop the selection in its list; here the box may lack the focus, so that is done first.)
inline void Choose_in_file_dialog(QFileDialog& dialog, const QString& path)
{
    auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(name_box && list);
    list->clearSelection();
    name_box->setText(path);
    QCOMPARE(dialog.selectedFiles(), QStringList{path});
    QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
}

// Types a text key by key, any characters (QTest::keyClicks knows only ASCII).
inline void Type_text(QWidget* widget, const QString& text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(at, length), Qt::NoModifier);
        at += length - 1;
    }
}

// Types into the change dialog's box (replacing the selected text) and presses its button.
inline void Type_and_confirm(TForm_change_a_char& dialog, const QString& typed)
{
    QTest::keyClick(dialog.Edit_change, Qt::Key_Backspace);
    Type_text(dialog.Edit_change, typed);
    QTest::mouseClick(dialog.Button_change, Qt::LeftButton);
}

// A step for the search dialog: the text set in its box, then Chercher.
inline std::function<void(TForm_rechercher&)> Searching_for(const QString& text)
{
    return [text](TForm_rechercher& dialog) {
        dialog.Edit_chaine_a_rechercher->setText(text);
        dialog.accept();
    };
}

// A left click at a point of the main window, delivered through its window so that Qt
// finds the widget under the point (or lets the window have it).
inline void Click_window(QWidget& window, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// A turn of the mouse wheel (`delta` in eighths of a degree, 120 a notch, negative
// towards the user) at a point of the main window.
inline void Turn_wheel(TForm1& form, QPointF at, int delta)
{
    QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &wheel);
}

// Presses Ouvrir and chooses `path` in the open dialog; `script` may already hold steps
// that come before, and gets those that come after.
inline void Open_through_dialog(TForm1& form, const QString& path, Modal_script& script)
{
    script.Then<QFileDialog>([path](QFileDialog& dialog) { Choose_in_file_dialog(dialog, path); });
    QTest::mouseClick(form.BitBtn_Ouvrir, Qt::LeftButton);
}

// Writes a file of these bytes in `folder`, opens it in the program's main window through
// the open dialog, and returns its path.
inline QString Open_bytes(Started_program& program, const Temp_folder& folder, const std::string& bytes,
                          const std::string& name = "shown.bin")
{
    const QString path = QString::fromStdString(folder.Write(name, bytes));
    Modal_script script;
    Open_through_dialog(program.Form(), path, script);
    [&] {
        QVERIFY(script.Done());
        QCOMPARE(script.Unexpected(), QStringList());
    }();
    return path;
}

// The opening most window tests share: a folder of their own, the program started, and a
// file of these bytes in the folder opened through the dialog.
struct Opened_program {
    explicit Opened_program(const std::string& bytes, const std::string& name = "shown.bin")
        : path(Open_bytes(program, folder, bytes, name))
    {
    }
    TForm1& Form() { return program.Form(); }

    Temp_folder folder;
    Started_program program;
    QString path;  // the file opened
};

// Makes the main window the active one again once a dialog has gone.
inline void Activate(TForm1& form)
{
    form.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &form);
}

// Gives the dump the focus as the keyboard does, from Ouvrir by Tab: the scroll bar, then the dump.
inline void Tab_to_dump(TForm1& form)
{
    Activate(form);
    form.BitBtn_Ouvrir->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.BitBtn_Ouvrir);
    QTest::keyClick(form.BitBtn_Ouvrir, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.ScrollBar1);
    QTest::keyClick(form.ScrollBar1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Dump);
}

// The window as painted now.
inline QImage Painted(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The dump area as painted now: the white area and its black right edge, x 0 to 699, the
// window's whole height.
inline QImage Dump_area(TForm1& form)
{
    return Painted(form).copy(0, 0, 700, 466);
}

// Whether any pixel of the rectangle (clipped to the image) is not white.
inline bool Has_ink(const QImage& image, QRect area)
{
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// A file of `size` printable letters (no blanks, so every byte leaves ink).
inline std::string Letters(int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>('A' + i % 26);
    return bytes;
}
