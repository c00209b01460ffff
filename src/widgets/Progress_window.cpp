/*
 * Builds a fixed-size dialog from hand-placed child widgets and keeps its state in those widgets.
 * Whether the button is enabled decides if reject() emits Annuler_pressed, and whether the reason
 * label is hidden tells if stopping was already ruled out. Nothing here enables the button again,
 * so Stopping and Can_no_longer_stop are both one-way.
 */
#include "widgets/Progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "widgets/Window_look.h"

namespace {

constexpr QSize Client_size{340, 112};

const QString Why_no_stop = QStringLiteral(
    "Le fichier est en cours d'écriture : l'enregistrement ne peut plus être interrompu.");

}  // namespace

Progress_window::Progress_window(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setAccessibleName(text);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Client_size);
    Give_window_look(*this);
    setCursor(Qt::ArrowCursor);  // the main window beneath shows the wait

    Label_text = new QLabel(text, this);
    Label_text->setTextFormat(Qt::PlainText);
    Label_text->setGeometry(12, 10, 316, 16);

    Bar = new QProgressBar(this);
    Bar->setGeometry(12, 32, 316, 18);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setAccessibleName(text);
    Label_text->setBuddy(Bar);

    Label_why = new QLabel(this);
    Label_why->setGeometry(12, 54, 316, 26);
    Label_why->setWordWrap(true);
    Label_why->hide();

    Button_annuler = new QPushButton(QStringLiteral("Annuler"), this);
    Button_annuler->setGeometry(253, 82, 75, 25);
    Button_annuler->setDefault(true);
    Button_annuler->setFocus();
    connect(Button_annuler, &QPushButton::clicked, this, &Progress_window::reject);
}

void Progress_window::Show_progress(std::uint64_t done, std::uint64_t total)
{
    if (total == 0) {
        // A file that tells no length (a pipe, a kernel file): the bar only shows it is busy.
        Bar->setRange(0, 0);
        return;
    }
    // Leaves the busy state an earlier call with a zero total may have set.
    Bar->setRange(0, 100);
    // A done beyond total is capped at 100; 50 of 200 gives 25.
    Bar->setValue(static_cast<int>(std::min(done, total) * 100 / total));
}

void Progress_window::Stopping()
{
    Button_annuler->setEnabled(false);
}

void Progress_window::Can_no_longer_stop()
{
    // isHidden() reads the label's own flag, so a repeated call is caught even before the window
    // is shown.
    if (!Label_why->isHidden())
        return;
    Button_annuler->setEnabled(false);
    Button_annuler->setToolTip(Why_no_stop);
    Button_annuler->setAccessibleDescription(Why_no_stop);
    Label_why->setText(Why_no_stop);
    Label_why->show();
}

void Progress_window::reject()
{
    // QDialog::reject() is not called, so the dialog stays open either way.
    if (Button_annuler->isEnabled())
        emit Annuler_pressed();
}
