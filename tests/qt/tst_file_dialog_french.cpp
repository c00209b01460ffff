// The open and save dialogs speak French as the program starts them, whatever the
// system's language: Qt's texts, the folder type, sizes and dates.
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Temp_folder.h"
#include "widgets/Localised_file_delegate.h"

// Starts the program on a temporary folder of known files, opens its open or save dialog there,
// and compares the list's cells with the expected French texts. The files are prepared before the
// dialog is shown, and the list is then polled, because Qt's file model fills in its rows in the
// background. Cell texts are asked of the list's own delegate, since that is where sizes and dates
// take their final form. One test also measures the columns against those texts, and the last
// checks Qt's icon provider without any dialog.
class Tst_file_dialog_french : public QObject {
    Q_OBJECT

private slots:
    void fileListTextsAreFrench_data();
    void fileListTextsAreFrench();
    void sizeAndDateColumnsShowTheirWholeText_data();
    void sizeAndDateColumnsShowTheirWholeText();
    void rootFolderTypeIsLecteur();
};

// The test runs once for each dialog, since the two are separate objects and each needs its own
// delegate and texts.
void Tst_file_dialog_french::fileListTextsAreFrench_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open dialog") << false;
    QTest::newRow("save dialog") << true;
}

void Tst_file_dialog_french::fileListTextsAreFrench()
{
    QFETCH(bool, save);
    Temp_folder folder;
    QVERIFY(QDir(QString::fromStdString(folder.Path())).mkdir(QStringLiteral("sous-dossier")));
    const QString small = QString::fromStdString(folder.Write("petit.bin", "abc"));
    folder.Write("moyen.bin", std::string(5000, 'x'));
    {
        // The inner block closes the file before the dialog lists it. The time has to be set
        // through an open file, and a fixed one makes the date column predictable.
        QFile file(small);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    Started_program program;
    QFileDialog& dialog = save ? *program.Form().SaveDialog1 : *program.Form().OpenDialog1;
    dialog.setDirectory(QString::fromStdString(folder.Path()));
    dialog.show();
    // The object name of the detailed list in Qt's own file dialog; a native system dialog would
    // have no such child.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    const QAbstractItemModel* model = list->model();
    // The cast gives null if the dialog still has another delegate, so the check below also proves
    // that the program installed its own.
    const auto* cells = dynamic_cast<const Localised_file_delegate*>(list->itemDelegate());
    QVERIFY(cells);
    // The text the list shows in a file's row.
    const auto text = [&](const QString& name, int column) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == name)
                return cells->Shown_text(model->index(row, column, root));
        return QString();
    };

    // Headers do not depend on the folder's content, so they are compared at once, without
    // retrying.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Taille"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Dernière modification"));
    QTRY_COMPARE(text(QStringLiteral("sous-dossier"), 2), QStringLiteral("Dossier"));
    QTRY_COMPARE(text(QStringLiteral("petit.bin"), 1), QStringLiteral("3 octets"));
    // 5000 / 1024 = 4.88 to two decimals, written with a decimal comma.
    QTRY_COMPARE(text(QStringLiteral("moyen.bin"), 1), QStringLiteral("4,88 Kio"));
    QTRY_COMPARE(text(QStringLiteral("petit.bin"), 3), QStringLiteral("05/03/2024 14:07"));
    dialog.hide();
}

void Tst_file_dialog_french::sizeAndDateColumnsShowTheirWholeText_data()
{
    fileListTextsAreFrench_data();
}

void Tst_file_dialog_french::sizeAndDateColumnsShowTheirWholeText()
{
    QFETCH(bool, save);
    // The widest texts these columns show: four digits and two decimals, a date late in a
    // month of the year.
    Temp_folder folder;
    const QString big = QString::fromStdString(folder.Write("gros.bin", ""));
    folder.Write("petit.bin", "abc");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // 1023 MiB plus 1010 KiB is 1023 + 1010 / 1024 = 1023.99 MiB when rounded. It stays just
        // under 1024 MiB, where a larger unit would shorten the text.
        QVERIFY(file.resize(qint64{1023} * 1024 * 1024 + 1010 * 1024));  // sparse
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 12, 28), QTime(20, 58)), QFileDevice::FileModificationTime));
    }
    Started_program program;
    QFileDialog& dialog = save ? *program.Form().SaveDialog1 : *program.Form().OpenDialog1;
    dialog.setDirectory(QString::fromStdString(folder.Path()));
    dialog.show();  // at its default size
    // The column widths are read further down, so the window must really be laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list && list->isVisible());
    const auto* cells = dynamic_cast<const Localised_file_delegate*>(list->itemDelegate());
    QVERIFY(cells);
    const auto big_text = [&](int column) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            if (list->model()->index(row, 0, root).data().toString() == QStringLiteral("gros.bin"))
                return cells->Shown_text(list->model()->index(row, column, root));
        return QString();
    };
    // These two waits also make sure the long texts are loaded before the columns are measured; an
    // empty list would fit any width.
    QTRY_COMPARE(big_text(1), QString::fromUtf8("1\u202F023,99 Mio"));  // a narrow no-break space
    QTRY_COMPARE(big_text(3), QStringLiteral("28/12/2024 20:58"));

    const QHeaderView* header = list->header();
    const QAbstractItemView& view = *list;  // where the size hint of a column is public
    // Columns 1 and 3 are the size and the date.
    for (const int column : {1, 3}) {
        const QString which = QStringLiteral("column %1").arg(column);
        // Wide enough for its texts, as the list's delegate lays them out, and its title.
        QVERIFY2(header->sectionSize(column) >= view.sizeHintForColumn(column), qPrintable(which));
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(which));
        // And all of it within the list's view, without scrolling.
        QVERIFY2(header->sectionViewportPosition(column) >= 0, qPrintable(which));
        // The column's left edge plus its width must not pass the right edge of the viewport.
        QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= list->viewport()->width(),
                 qPrintable(which));
    }
    dialog.hide();
}

void Tst_file_dialog_french::rootFolderTypeIsLecteur()
{
    // No Started_program is built here, so the French word has to come from the set-up done before
    // the tests run.
    const QAbstractFileIconProvider icons;
    QCOMPARE(icons.type(QFileInfo(QDir::rootPath())), QStringLiteral("Lecteur"));
}

QUORVEL_TEST_MAIN(Tst_file_dialog_french)
#include "tst_file_dialog_french.moc"
