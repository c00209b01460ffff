// The open and save dialogs speak French as the program starts them, whatever the
// system's language: Qt's texts, the folder type, sizes and dates.
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include "Quorvel_test_main.h"
#include "Quorvel_test_support.h"
#include "Temp_folder.h"
#include "widgets/Localised_file_delegate.h"

class File_dialog_french_test : public QObject {
    Q_OBJECT

private slots:
    void file_list_texts_data();
    void file_list_texts();
    void drive_type();
};

void File_dialog_french_test::file_list_texts_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open dialog") << false;
    QTest::newRow("save dialog") << true;
}

void File_dialog_french_test::file_list_texts()
{
    QFETCH(bool, save);
    Temp_folder folder;
    QVERIFY(QDir(QString::fromStdString(folder.Path())).mkdir(QStringLiteral("sous-dossier")));
    const QString small = QString::fromStdString(folder.Write("petit.bin", "abc"));
    folder.Write("moyen.bin", std::string(5000, 'x'));
    {
        QFile file(small);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    Started_program program;
    QFileDialog& dialog = save ? *program.Form().SaveDialog1 : *program.Form().OpenDialog1;
    dialog.setDirectory(QString::fromStdString(folder.Path()));
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    const QAbstractItemModel* model = list->model();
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

    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Taille"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Dernière modification"));
    QTRY_COMPARE(text(QStringLiteral("sous-dossier"), 2), QStringLiteral("Dossier"));
    QTRY_COMPARE(text(QStringLiteral("petit.bin"), 1), QStringLiteral("3 octets"));
    QTRY_COMPARE(text(QStringLiteral("moyen.bin"), 1), QStringLiteral("4,88 Kio"));
    QTRY_COMPARE(text(QStringLiteral("petit.bin"), 3), QStringLiteral("05/03/2024 14:07"));
    dialog.hide();
}

void File_dialog_french_test::drive_type()
{
    const QAbstractFileIconProvider icons;
    QCOMPARE(icons.type(QFileInfo(QDir::rootPath())), QStringLiteral("Lecteur"));
}

QUORVEL_TEST_MAIN(File_dialog_french_test)
#include "tst_file_dialog_french.moc"
