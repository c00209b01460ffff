// What every dialog of the program keeps, written once and run against each of them: it
// opens at its designed place and size; a resizable one scrolls its controls only once the
// window is too small to show them all; Esc does nothing; the close box cancels.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Unit_about_help.h"
#include "Unit_change_a_caractere.h"
#include "Unit_find_a_string.h"
#include "widgets/Designed_dialog.h"

namespace {

// A dialog and what its design says of it.
struct Dialog_design {
    std::function<std::unique_ptr<Designed_dialog>()> make;
    QPoint place;  // the window's outer corner
    // A resizable dialog opens at this outer size, frame included; a fixed one keeps this
    // client size.
    QSize size;
    bool resizable = false;
    QSize controls_reach = {};  // a resizable dialog's: the right and bottom edges of its controls
};

template <typename Dialog>
std::unique_ptr<Designed_dialog> Make()
{
    return std::make_unique<Dialog>();
}

// The designs' figures are written here, not read from the dialogs, so that a dialog moved
// or resized by mistake fails.
const Dialog_design Change_a_char{
    .make = Make<TForm_change_a_char>,
    .place = {469, 369},
    .size = {270, 95},
    .resizable = true,
    .controls_reach = {243, 49},  // Changer's right and bottom edges
};
const Dialog_design Rechercher{
    .make = Make<TForm_rechercher>,
    .place = {471, 356},
    .size = {382, 79},
    .resizable = true,
    .controls_reach = {367, 37},  // Chercher's right and bottom edges
};
const Dialog_design About{
    .make = Make<TForm_About_help>,
    .place = {268, 300},
    .size = {749, 182},
};

void Add_dialog_rows()
{
    QTest::addColumn<Dialog_design>("design");
    QTest::newRow("change a character") << Change_a_char;
    QTest::newRow("search") << Rechercher;
    QTest::newRow("About") << About;
}

QScrollArea* Scroller_of(QDialog& dialog)
{
    return dialog.findChild<QScrollArea*>();
}

bool Scroll_bar_shown(const QScrollArea& scroller)
{
    return scroller.horizontalScrollBar()->isVisible() || scroller.verticalScrollBar()->isVisible();
}

// The texts of the dialog's boxes, by box.
QStringList Box_texts(const QDialog& dialog)
{
    QStringList texts;
    for (const QLineEdit* box : dialog.findChildren<QLineEdit*>())
        texts << box->text();
    return texts;
}

// Types a text as the user would: to the control that has the keyboard focus, else to the window.
void Type_into(QDialog& dialog, const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    Type_text(focus ? focus : &dialog, text);
}

bool Up_and_modal(QDialog& dialog)
{
    return dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
}

}  // namespace

Q_DECLARE_METATYPE(Dialog_design)

class Tst_designed_dialogs : public QObject {
    Q_OBJECT

private slots:
    void opensAtItsDesignedPlaceAndSize_data();
    void opensAtItsDesignedPlaceAndSize();
    void scrollsOnlyWhenTheControlsDoNotFit_data();
    void scrollsOnlyWhenTheControlsDoNotFit();
    void escapeDoesNothing_data();
    void escapeDoesNothing();
    void theCloseBoxCancels_data();
    void theCloseBoxCancels();
};

void Tst_designed_dialogs::opensAtItsDesignedPlaceAndSize_data()
{
    Add_dialog_rows();
}

void Tst_designed_dialogs::opensAtItsDesignedPlaceAndSize()
{
    QFETCH(Dialog_design, design);
    const std::unique_ptr<Designed_dialog> dialog = design.make();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->frameGeometry().topLeft(), design.place);
    const QSize minimum = dialog->minimumSize();
    const QSize maximum = dialog->maximumSize();
    if (design.resizable) {
        QCOMPARE(dialog->frameGeometry().size(), design.size);
        QVERIFY(minimum.width() < design.size.width() && minimum.height() < design.size.height());
        QVERIFY(maximum.width() > design.size.width() && maximum.height() > design.size.height());
        // At its designed size everything shows without scrolling.
        QScrollArea* scroller = Scroller_of(*dialog);
        QVERIFY(scroller);
        QApplication::processEvents();
        QVERIFY(!Scroll_bar_shown(*scroller));
        QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
    } else {
        QCOMPARE(dialog->size(), design.size);
        QCOMPARE(minimum, design.size);
        QCOMPARE(maximum, design.size);
        QVERIFY(!Scroller_of(*dialog));
    }
}

void Tst_designed_dialogs::scrollsOnlyWhenTheControlsDoNotFit_data()
{
    // Client sizes by how far they are from the controls' reach.
    struct Size_case {
        const char* name;
        QSize beyond_reach;
        bool scrolls;
    };
    const Size_case cases[] = {
        {"just the controls", {0, 0}, false},
        {"two pixels to spare below", {19, 2}, false},
        {"a little room on both sides", {7, 4}, false},
        {"room to spare", {19, 12}, false},
        {"one pixel too narrow", {-1, 12}, true},
        {"one pixel too low", {19, -1}, true},
        {"one pixel too small both ways", {-1, -1}, true},
    };
    QTest::addColumn<Dialog_design>("design");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("scrolls");
    const std::pair<const char*, Dialog_design> resizable[] = {{"change a character", Change_a_char},
                                                               {"search", Rechercher}};
    for (const auto& [dialog, design] : resizable) {
        for (const Size_case& size : cases)
            QTest::addRow("%s, %s", dialog, size.name)
                << design << design.controls_reach + size.beyond_reach << size.scrolls;
        QTest::addRow("%s, far too small", dialog) << design << design.controls_reach / 2 << true;
    }
}

void Tst_designed_dialogs::scrollsOnlyWhenTheControlsDoNotFit()
{
    QFETCH(Dialog_design, design);
    QFETCH(QSize, client);
    QFETCH(bool, scrolls);
    const std::unique_ptr<Designed_dialog> dialog = design.make();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QScrollArea* scroller = Scroller_of(*dialog);
    QVERIFY(scroller);
    const QList<QWidget*> controls = scroller->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QVERIFY(!controls.isEmpty());
    QList<QRect> designed_places;
    for (const QWidget* control : controls)
        designed_places << control->geometry();

    dialog->resize(client);
    QCOMPARE(dialog->size(), client);
    QApplication::processEvents();
    QCOMPARE(Scroll_bar_shown(*scroller), scrolls);
    // The scroll bars reach exactly what the window cannot show of the sheet.
    const QSize sheet = scroller->widget()->size();
    const QSize view = scroller->viewport()->size();
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), std::max(0, sheet.width() - view.width()));
    QCOMPARE(scroller->verticalScrollBar()->maximum(), std::max(0, sheet.height() - view.height()));
    // Whatever the size, the controls keep theirs and their places on the sheet, and each
    // can be scrolled into view.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        QCOMPARE(control->geometry(), designed_places[i]);
        scroller->ensureWidgetVisible(control);
        const QRect shown(control->mapTo(scroller->viewport(), QPoint()), control->size());
        QVERIFY2(scroller->viewport()->rect().intersects(shown), qPrintable(control->objectName()));
    }
}

void Tst_designed_dialogs::escapeDoesNothing_data()
{
    Add_dialog_rows();
}

void Tst_designed_dialogs::escapeDoesNothing()
{
    QFETCH(Dialog_design, design);
    const std::unique_ptr<Designed_dialog> dialog = design.make();
    bool up_after_escape_in_control = false;
    bool up_after_escape_on_window = false;
    QStringList texts_before, texts_after;
    const int result = Run_modal(*dialog, [&] {
        Type_into(*dialog, QStringLiteral("ab"));
        texts_before = Box_texts(*dialog);
        Press_key(*dialog, Qt::Key_Escape);
        up_after_escape_in_control = Up_and_modal(*dialog);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        up_after_escape_on_window = Up_and_modal(*dialog);
        texts_after = Box_texts(*dialog);
        dialog->close();
    });
    QVERIFY(up_after_escape_in_control);
    QVERIFY(up_after_escape_on_window);
    QCOMPARE(texts_after, texts_before);       // what was typed stays
    QCOMPARE(result, int(QDialog::Rejected));  // from the close box
}

void Tst_designed_dialogs::theCloseBoxCancels_data()
{
    Add_dialog_rows();
}

void Tst_designed_dialogs::theCloseBoxCancels()
{
    QFETCH(Dialog_design, design);
    const std::unique_ptr<Designed_dialog> dialog = design.make();
    const int result = Run_modal(*dialog, [&] {
        Type_into(*dialog, QStringLiteral("ab"));
        dialog->close();  // a real close event, as the title bar's close box sends
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

QUORVEL_TEST_MAIN(Tst_designed_dialogs)
#include "tst_designed_dialogs.moc"
