// Draws the program's pictures into PNG files: the button pictures as hand-placed pixels,
// the application icon and the About portrait with QPainter. The PNGs are committed; the
// build never runs this. Rebuild them with src/resources/draw/draw_pictures.sh.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Rows = std::vector<const char*>;
using Palette = std::map<char, QColor>;

// One character a pixel; '.' is see-through.
QImage From_rows(const Rows& rows, const Palette& palette)
{
    const int height = int(rows.size());
    const int width = int(std::strlen(rows.front()));
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        if (int(std::strlen(rows[y])) != width) {
            std::fprintf(stderr, "row %d has the wrong width\n", y);
            std::exit(1);
        }
        for (int x = 0; x < width; ++x) {
            const char key = rows[y][x];
            if (key == '.')
                continue;
            const auto colour = palette.find(key);
            if (colour == palette.end()) {
                std::fprintf(stderr, "no colour for '%c'\n", key);
                std::exit(1);
            }
            image.setPixelColor(x, y, colour->second);
        }
    }
    return image;
}

void Save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = folder + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QImage Ouvrir()
{
    const Palette palette{
        {'k', QColor(96, 64, 8)},      // outline
        {'y', QColor(222, 170, 48)},   // back of the folder, in shadow
        {'Y', QColor(255, 222, 112)},  // front flap
        {'h', QColor(255, 244, 190)},  // light on the flap's edge
        {'g', QColor(24, 136, 40)},    // arrow
    };
    return From_rows(
        {
            "........gggg......",
            "......gggggggg....",
            ".....gg......gg...",
            ".kkkk........gg...",
            "kyyyyk.....ggggggg",
            "kyyyyykkkkk.ggggg.",
            "kyyyyyyyyyk..ggg..",
            "kyyyyyyyyyk...g...",
            "kyyykkkkkkkkkkkkkk",
            "kyyykhhhhhhhhhhhk.",
            "kyykhYYYYYYYYYYk..",
            "kyykYYYYYYYYYYYk..",
            "kykhYYYYYYYYYYk...",
            "kykYYYYYYYYYYYk...",
            "kkhYYYYYYYYYYk....",
            "kkkkkkkkkkkkk.....",
        },
        palette);
}

QImage Enregistrer()
{
    const Palette palette{
        {'k', QColor(16, 32, 80)},     // outline
        {'b', QColor(44, 84, 176)},    // body
        {'B', QColor(92, 132, 214)},   // light on the body's left edge
        {'s', QColor(206, 210, 220)},  // metal shutter
        {'S', QColor(150, 156, 170)},  // shutter's shadow
        {'d', QColor(40, 48, 80)},     // slot in the shutter
        {'w', QColor(252, 252, 252)},  // label
        {'l', QColor(150, 160, 210)},  // lines on the label
    };
    return From_rows(
        {
            "kkkkkkkkkkkkkkk.",
            "kBbbssssssddsbbk",
            "kBbbssssssddsbbk",
            "kBbbssssssddsbbk",
            "kBbbSSSSSSSSSbbk",
            "kBbbbbbbbbbbbbbk",
            "kBbbbbbbbbbbbbbk",
            "kBbwwwwwwwwwwwbk",
            "kBbwwwwwwwwwwwbk",
            "kBbwllllllllwwbk",
            "kBbwwwwwwwwwwwbk",
            "kBbwllllllllwwbk",
            "kBbwwwwwwwwwwwbk",
            "kBbwllllllwwwwbk",
            "kBbwwwwwwwwwwwbk",
            "kkkkkkkkkkkkkkkk",
        },
        palette);
}

const Palette Binocular_palette{
    {'k', QColor(16, 16, 24)},     // outline
    {'g', QColor(72, 74, 88)},     // body
    {'h', QColor(146, 150, 168)},  // light on the body
    {'b', QColor(40, 110, 200)},   // lenses
    {'w', QColor(220, 236, 255)},  // glint on the lenses
    {'r', QColor(224, 16, 16)},    // plus sign
    {'R', QColor(255, 255, 255)},  // plus sign's rim
};

QImage Rechercher()
{
    return From_rows(
        {
            ".kkkk...kkkk.",
            ".khgk...khgk.",
            ".khgkkkkkhgk.",
            "kkhgkhgkkhgkk",
            "khggkkkkkhggk",
            "khgggk.khgggk",
            "khgggk.khgggk",
            "kkkkkk.kkkkkk",
            "kbwbbk.kbwbbk",
            "kwbbbk.kwbbbk",
            "kbbbbk.kbbbbk",
            ".kkkk...kkkk.",
        },
        Binocular_palette);
}

QImage Suivant()
{
    // The same binoculars; the plus sits where the eye sees it first, ringed in white so
    // it stays apart from the dark body.
    return From_rows(
        {
            ".kkkk...RrrR.",
            ".khgk..RRrrRR",
            ".khgkkRrrrrrr",
            "kkhgkhRrrrrrr",
            "khggkkkRRrrRR",
            "khgggk.kRrrRk",
            "khgggk.khgggk",
            "kkkkkk.kkkkkk",
            "kbwbbk.kbwbbk",
            "kwbbbk.kwbbbk",
            "kbbbbk.kbbbbk",
            ".kkkk...kkkk.",
        },
        Binocular_palette);
}

QImage A_propos()
{
    const Palette palette{
        {'k', QColor(10, 30, 100)},    // outline
        {'b', QColor(36, 92, 214)},    // body of the sign
        {'c', QColor(120, 170, 250)},  // light on its upper curve
    };
    return From_rows(
        {
            "............",
            "...kkkkkk...",
            "..kccccbbk..",
            ".kcbbkkbbbk.",
            ".kcbk..kbbk.",
            ".kkk...kbbk.",
            "......kbbbk.",
            ".....kbbbk..",
            "....kbbbk...",
            "....kbbk....",
            "....kkkk....",
            "............",
            "....kkkk....",
            "....kcbk....",
            "....kbbk....",
            "....kkkk....",
        },
        palette);
}

// An abstract round symbol: a ring open at the lower right, a core and a dot that
// orbits it.
QImage Quorvel_icon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ring_colour(QPointF(4, 4), QPointF(28, 28));
    ring_colour.setColorAt(0, QColor(64, 150, 230));
    ring_colour.setColorAt(1, QColor(20, 50, 140));
    QPen ring(QBrush(ring_colour), 5.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(ring);
    painter.drawArc(QRectF(4.5, 4.5, 23, 23), -20 * 16, -290 * 16);

    QRadialGradient core_colour(QPointF(14, 14), 9);
    core_colour.setColorAt(0, QColor(255, 214, 120));
    core_colour.setColorAt(1, QColor(226, 120, 20));
    painter.setPen(QPen(QColor(150, 70, 10), 1.0));
    painter.setBrush(core_colour);
    painter.drawEllipse(QPointF(16, 16), 6.5, 6.5);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(226, 120, 20));
    painter.drawEllipse(QPointF(26.5, 26.5), 3.0, 3.0);
    painter.end();
    return image;
}

// A pencil sketch of an imagined face on warm paper.
QImage Portrait()
{
    QImage image(64, 46, QImage::Format_RGB32);
    image.fill(QColor(244, 238, 222));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor pencil(70, 62, 56);
    const QColor soft(70, 62, 56, 110);

    auto stroke = [&](const QPainterPath& path, const QColor& colour, double width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };

    // Shoulders and collar.
    QPainterPath shoulders;
    shoulders.moveTo(6, 46);
    shoulders.cubicTo(8, 38, 18, 35, 26, 34);
    shoulders.moveTo(58, 46);
    shoulders.cubicTo(56, 38, 46, 35, 38, 34);
    stroke(shoulders, pencil, 1.0);
    QPainterPath collar;
    collar.moveTo(26, 34);
    collar.lineTo(32, 41);
    collar.lineTo(38, 34);
    stroke(collar, soft, 1.0);

    // Neck.
    QPainterPath neck;
    neck.moveTo(27, 28);
    neck.lineTo(27, 34);
    neck.moveTo(37, 28);
    neck.lineTo(37, 34);
    stroke(neck, pencil, 0.9);

    // Face: an egg, drawn twice a little apart as a sketching hand does.
    QPainterPath face;
    face.moveTo(32, 4);
    face.cubicTo(42, 4, 44, 14, 43, 19);
    face.cubicTo(42, 26, 37, 31, 32, 31);
    face.cubicTo(27, 31, 22, 26, 21, 19);
    face.cubicTo(20, 14, 22, 4, 32, 4);
    stroke(face, pencil, 1.0);
    stroke(face.translated(0.6, 0.4), soft, 0.8);

    // Hair: a cap of short strokes over the brow.
    QPainterPath hair;
    hair.moveTo(21, 15);
    hair.cubicTo(19, 6, 26, 1, 33, 2);
    hair.cubicTo(40, 2, 46, 7, 43, 16);
    hair.moveTo(22, 13);
    hair.cubicTo(25, 9, 29, 8, 33, 9);
    hair.cubicTo(37, 8, 41, 10, 43, 13);
    stroke(hair, pencil, 1.0);
    for (int i = 0; i < 9; ++i) {
        QPainterPath lock;
        const double x = 23.5 + i * 2.2;
        lock.moveTo(x, 4 + (i % 3 == 0 ? 1.0 : 0.0));
        lock.lineTo(x + 1.2, 9.5 - (i % 2) * 0.8);
        stroke(lock, soft, 0.8);
    }

    // Ears.
    QPainterPath ears;
    ears.moveTo(21, 16);
    ears.cubicTo(18, 16, 18, 22, 21.5, 22);
    ears.moveTo(43, 16);
    ears.cubicTo(46, 16, 46, 22, 42.5, 22);
    stroke(ears, pencil, 0.9);

    // Brows and eyes.
    QPainterPath brows;
    brows.moveTo(24.5, 13.5);
    brows.quadTo(27, 12, 30, 13.5);
    brows.moveTo(34, 13.5);
    brows.quadTo(37, 12, 39.5, 13.5);
    stroke(brows, pencil, 1.0);
    painter.setPen(QPen(pencil, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(27.3, 16.3), 2.0, 1.1);
    painter.drawEllipse(QPointF(36.7, 16.3), 2.0, 1.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pencil);
    painter.drawEllipse(QPointF(27.5, 16.3), 0.8, 0.8);
    painter.drawEllipse(QPointF(36.9, 16.3), 0.8, 0.8);

    // Nose and mouth.
    QPainterPath nose;
    nose.moveTo(32, 17);
    nose.lineTo(31, 22);
    nose.quadTo(32, 23.5, 33.5, 22.5);
    stroke(nose, pencil, 0.9);
    QPainterPath mouth;
    mouth.moveTo(28.5, 25.5);
    mouth.quadTo(32, 27.5, 35.5, 25.5);
    stroke(mouth, pencil, 1.0);

    // Shading: light hatching down the cheek away from the light, and behind the head.
    for (int i = 0; i < 5; ++i) {
        QPainterPath hatch;
        hatch.moveTo(39.5 + i * 0.7, 19 + i * 1.2);
        hatch.lineTo(41.5 + i * 0.3, 17 + i * 1.6);
        stroke(hatch, soft, 0.7);
    }
    for (int i = 0; i < 4; ++i) {
        QPainterPath hatch;
        hatch.moveTo(47.5 + i * 3, 29 - i);
        hatch.lineTo(50.5 + i * 3, 13 + i);
        stroke(hatch, QColor(70, 62, 56, 60), 0.8);
    }
    painter.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    Save(Ouvrir(), folder, "ouvrir.png");
    Save(Enregistrer(), folder, "enregistrer.png");
    Save(Rechercher(), folder, "rechercher.png");
    Save(Suivant(), folder, "suivant.png");
    Save(A_propos(), folder, "a_propos.png");
    Save(Quorvel_icon(), folder, "quorvel.png");
    Save(Portrait(), folder, "portrait.png");
    return 0;
}
