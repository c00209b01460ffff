// The About box on its own: its texts, where they stand and in which font and colour, the
// portrait, and how it is shown and closed.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include "Modal_script.h"
#include "Quorvel_test_main.h"
#include "Unit_about_help.h"
#include "widgets/Place_label.h"

// Builds the About box afresh in each test and compares it with fixed values, so no state passes
// between tests and their order does not matter. Qt Test calls labels() once for every row that
// labels_data() adds; the remaining tests take no data. Texts, fonts, colours and geometry are
// read straight from the widgets, with the window shown just where its title, flags, painted
// pixels or closing matter. The last test runs the box through Run_modal, which acts on it from
// inside exec() and hands back its result.
class Tst_about_help : public QObject {
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void creditLines();
    void labelsStayClearOfEachOther();
    void windowSettings();
    void portrait();
    void shownAnyNumberOfTimes();
};

void Tst_about_help::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("text");  // empty: a credit line of our own
    QTest::addColumn<int>("pixel_size");
    QTest::newRow("Label2") << "Label2" << QRect(16, 16, 232, 13)
                            << QString::fromUtf8("Affiche en hexadécimal un fichier ascii ou binaire.") << 11;
    QTest::newRow("Label3") << "Label3" << QRect(16, 38, 385, 13)
                            << QString::fromUtf8(
                                   "Ouvrir le fichier pour l'afficher, utiliser la bare de "
                                   "scrolling pour faire défiler le fichier.")
                            << 11;
    QTest::newRow("Label4") << "Label4" << QRect(16, 61, 569, 13)
                            << QString::fromUtf8(
                                   "Cliquer avec le curseur de la souris sur un code hexadécimal "
                                   "pour le modifier, dans ce cas le bouton Enregistrer apparaît.")
                            << 11;
    QTest::newRow("Label5") << "Label5" << QRect(16, 84, 632, 13)
                            << QString::fromUtf8(
                                   "Rechercher une chaine de caractère dans le fichier : si elle est "
                                   "trouvée l'affichage se positionne sur cette la ligne ou "
                                   "apparaît ce texte.")
                            << 11;
    // An empty text makes labels() skip the comparison of wording; place, font size, fit and the
    // need for some text are still checked for this row.
    QTest::newRow("Label1") << "Label1" << QRect(8, 108, 414, 16) << QString() << 13;
    QTest::newRow("Label8") << "Label8" << QRect(16, 140, 648, 13)
                            << QString::fromUtf8(
                                   "L'affichage en hexadécimal ? quand vous compter des secondes vous "
                                   "compter en ségagécimal, une unité toutes les soixantes secondes.")
                            << 11;
    QTest::newRow("Label9") << "Label9" << QRect(16, 160, 724, 13)
                            << QString::fromUtf8(
                                   "En hexadécimal, la base est de seize, pour séparer un octet de "
                                   "huits bits en deux fois 4 bits 2^4=16, on utilise les chiffres "
                                   "de 0 à 9 puis les lettres de A à F.")
                            << 11;
    QTest::newRow("Label6") << "Label6" << QRect(633, 6, 107, 13) << QString() << 11;
    QTest::newRow("Label7") << "Label7" << QRect(668, 84, 59, 13) << QString("le 5.09.2009") << 11;
}

void Tst_about_help::labels()
{
    QFETCH(QString, name);
    QFETCH(QRect, box);
    QFETCH(QString, text);
    QFETCH(int, pixel_size);
    TForm_About_help about;
    auto* label = about.findChild<QLabel*>(name);
    QVERIFY(label);
    // Kept in number order because the next check indexes it by the name's last digit: "Label7"
    // gives 7 - 1 = 6, the seventh entry. This works for one-digit names only.
    const QList<QLabel*> members = {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5,
                                    about.Label6, about.Label7, about.Label8, about.Label9};
    QCOMPARE(label, members[name.back().digitValue() - 1]);  // the member of that name
    // The label must be a direct child of the dialog, since geometry() counts from the parent; the
    // cast gives QCOMPARE two operands of the same type.
    QCOMPARE(label->parentWidget(), static_cast<QWidget*>(&about));
    QCOMPARE(label->geometry(), box);
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    QVERIFY(!label->text().isEmpty());
    QVERIFY(!label->wordWrap());
    // pixelSize() gives -1 for a font set in points, so this also proves that the size was set in
    // pixels.
    QCOMPARE(label->font().pixelSize(), pixel_size);
    // Single line, the whole text readable within the label.
    QVERIFY2(Label_text_fits(label), qPrintable(label->text()));
    // A 13-pixel box has to hold a whole line of the 11-pixel font, with ascent and descent, or
    // letters would be cut off.
    QVERIFY(QFontMetrics(label->font()).height() <= box.height());
}

void Tst_about_help::creditLines()
{
    TForm_About_help about;
    QVERIFY(about.Label1->text().contains("Quorvel"));
    QCOMPARE(about.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // The date takes the colour the theme gives active, highlighted things.
    QCOMPARE(about.Label7->palette().color(QPalette::WindowText),
             about.palette().color(QPalette::Active, QPalette::Highlight));
    // Guards the check above: were the highlight and the normal text colour the same, a date left
    // in the default colour would pass unnoticed.
    QVERIFY(about.Label7->palette().color(QPalette::WindowText) != about.palette().color(QPalette::WindowText));
    // The other texts keep the window's text colour.
    QCOMPARE(about.Label2->palette().color(QPalette::WindowText), about.palette().color(QPalette::WindowText));
}

void Tst_about_help::labelsStayClearOfEachOther()
{
    TForm_About_help about;
    const QList<QWidget*> parts = {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5,
                                   about.Label6, about.Label7, about.Label8, about.Label9, about.Image1};
    // Both rectangles are in the dialog's coordinates. The widest text, Label9, ends at x 16 + 724
    // - 1 = 739.
    for (QWidget* part : parts)
        QVERIFY2(about.rect().contains(part->geometry()), qPrintable(part->objectName()));
    // Starting j at i + 1 compares each pair once and no part with itself. Rectangles that merely
    // touch do not intersect: on the row at y 84, Label5 ends at x 647 and Label7 starts at 668.
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                     qPrintable(parts[i]->objectName() + " / " + parts[j]->objectName()));
}

void Tst_about_help::windowSettings()
{
    TForm_About_help about;
    QVERIFY(!about.parentWidget());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QString::fromUtf8("Á propos de ce logiciel"));
    QCOMPARE(about.font().pixelSize(), 11);
    QCOMPARE(about.palette().color(QPalette::Window), about.palette().color(QPalette::Button));
    const Qt::WindowFlags flags = about.windowFlags();
    // The mask strips the hint bits and leaves the window type. Testing the Dialog bits alone
    // would not do, because a Tool window carries them too.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);  // stays on the task bar, unlike a Tool
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void Tst_about_help::portrait()
{
    TForm_About_help about;
    QCOMPARE(about.Image1->geometry(), QRect(664, 32, 69, 49));
    const QPixmap picture = about.Image1->pixmap();
    // The picture is 5 pixels narrower and 3 lower than its 69 x 49 frame, so alignment and
    // scaling decide where it lands.
    QCOMPARE(picture.size(), QSize(64, 46));
    QVERIFY(!picture.hasAlphaChannel());
    QCOMPARE(about.Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!about.Image1->hasScaledContents());

    // On screen, unscaled at the frame's top left: the frame's corner pixels are the
    // picture's corner pixels.
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Both images go to the same format, so that equal colours give equal pixel values.
    const QImage shown = about.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = picture.toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.pixel(0, 0), drawn.pixel(0, 0));
    // (63, 45) is the last pixel of a 64 x 46 picture; a centred or stretched drawing would move
    // it.
    QCOMPARE(shown.pixel(63, 45), drawn.pixel(63, 45));
    QCOMPARE(shown.pixel(31, 20), drawn.pixel(31, 20));
}

// The same object is shown three times, because closing must hide it and leave it ready for the
// next exec().
void Tst_about_help::shownAnyNumberOfTimes()
{
    TForm_About_help about;
    for (int round = 0; round < 3; ++round) {
        bool shown = false;
        const int result = Run_modal(about, [&] {
            shown = about.isVisible();
            about.close();  // the close box
        });
        QVERIFY(shown);
        // Rejected is 0, which differs from the -1 that Run_modal returns when the box did not
        // come up.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!about.isVisible());
        // Checked after each round, so a window that drifts or changes size from one showing to
        // the next is caught.
        QCOMPARE(about.frameGeometry().topLeft(), QPoint(268, 300));
        QCOMPARE(about.size(), QSize(749, 182));
    }
}

// The macro makes the QApplication before the test object, as widgets need one. The .moc file is
// included below because a class with Q_OBJECT is declared in this source file.
QUORVEL_TEST_MAIN(Tst_about_help)
#include "tst_about_help.moc"
