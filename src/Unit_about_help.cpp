/*
 * Builds the whole content of the About box once, in the constructor, and leaves nothing to update
 * later. Each text and the picture is a QLabel child of the dialog, which owns and deletes it.
 * Positions are fixed pixel rectangles with no layout behind them, so a longer text needs its
 * rectangle checked against its neighbours.
 */
#include "Unit_about_help.h"

#include "widgets/Place_label.h"
#include "widgets/Window_look.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace {

// Setting WindowText without naming a colour group changes all groups, so the text keeps its
// colour when the window is inactive.
void Set_text_colour(QLabel* label, const QColor& colour)
{
    // Works on a copy, as a widget's palette can only be changed through setPalette.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

}  // namespace

TForm_About_help::TForm_About_help(QWidget* parent)
    : Designed_dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
                      QStringLiteral("Á propos de ce logiciel"), Designed_position)
{
    // The rectangles below must fit in this area: Label9 ends at 16 + 724 = 740 of 749 across and
    // 160 + 13 = 173 of 182 down.
    Fix_client_size(Designed_client_size);

    // The texts hold accented letters, so their bytes are decoded as UTF-8.
    auto make_label = [this](const char* name, const char* text, const QRect& box) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(name);
        Place_label(label, box);
        return label;
    };

    Label2 = make_label("Label2", "Affiche en hexadécimal un fichier ascii ou binaire.", QRect(16, 16, 232, 13));
    Label3 = make_label("Label3",
                        "Ouvrir le fichier pour l'afficher, utiliser la bare de scrolling pour "
                        "faire défiler le fichier.",
                        QRect(16, 38, 385, 13));
    Label4 = make_label("Label4",
                        "Cliquer avec le curseur de la souris sur un code hexadécimal pour le "
                        "modifier, dans ce cas le bouton Enregistrer apparaît.",
                        QRect(16, 61, 569, 13));
    Label5 = make_label("Label5",
                        "Rechercher une chaine de caractère dans le fichier : si elle est trouvée "
                        "l'affichage se positionne sur cette la ligne ou apparaît ce texte.",
                        QRect(16, 84, 632, 13));

    Label1 = new QLabel(QString::fromUtf8("Quorvel 1.0 — visualiseur hexadécimal, par l'équipe Quorvel"), this);
    Label1->setObjectName("Label1");
    // A copy, so the 13-pixel size applies to this label alone.
    QFont credit_font = Window_font();
    credit_font.setPixelSize(13);
    Label1->setFont(credit_font);
    Set_text_colour(Label1, Qt::blue);
    Place_label(Label1, QRect(8, 108, 414, 16));

    Label8 = make_label("Label8",
                        "L'affichage en hexadécimal ? quand vous compter des secondes vous compter "
                        "en ségagécimal, une unité toutes les soixantes secondes.",
                        QRect(16, 140, 648, 13));
    Label9 = make_label("Label9",
                        "En hexadécimal, la base est de seize, pour séparer un octet de huits bits "
                        "en deux fois 4 bits 2^4=16, on utilise les chiffres de 0 à 9 puis les "
                        "lettres de A à F.",
                        QRect(16, 160, 724, 13));

    // Fills the gap between Label6, which ends at 6 + 13 = 19, and Label7, which starts at 84: the
    // picture spans 32 to 81.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(664, 32, 69, 49);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Loaded during construction, so main must call Register_pictures before it creates the
    // windows. A missing picture leaves the label blank.
    Image1->setPixmap(QPixmap(":/pictures/portrait.png"));
    // A picture has no text for a screen reader to say.
    Image1->setAccessibleName(QStringLiteral("Portrait de l'auteur"));

    Label6 = make_label("Label6", "Logiciel libre", QRect(633, 6, 107, 13));

    // Its colour is read once, here: a later change of theme does not reach it.
    Label7 = make_label("Label7", "le 5.09.2009", QRect(668, 84, 59, 13));
    // The original paints this date in the active title bar's gradient colour. Qt knows no
    // such colour on Linux; the selection colour of the active group is what the desktop
    // theme uses for active, highlighted things, so it is the nearest match.
    Set_text_colour(Label7, palette().color(QPalette::Active, QPalette::Highlight));
}
