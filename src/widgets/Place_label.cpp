#include "widgets/Place_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>

namespace {

int Text_width(const QFont& font, const QString& text)
{
    return QFontMetrics(font).size(Qt::TextSingleLine, text).width();
}

}  // namespace

void Place_label(QLabel* label, const QRect& box)
{
    label->setGeometry(box);
    QFont font = label->font();
    const int natural = Text_width(font, label->text());
    if (natural <= box.width())
        return;
    // Start near the proportional guess; hinting makes widths step unevenly, so walk down
    // from there until the text fits.
    int stretch = qMin(100, box.width() * 100 / natural + 2);
    for (; stretch > 50; --stretch) {
        font.setStretch(stretch);
        if (Text_width(font, label->text()) <= box.width())
            break;
    }
    label->setFont(font);
}

bool Label_text_fits(const QLabel* label)
{
    return Text_width(label->font(), label->text()) <= label->width();
}
