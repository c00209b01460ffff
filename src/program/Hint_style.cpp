/*
 * Answers the tooltip delay itself and passes the other hints to the proxied style, so the rest of
 * the platform's behaviour stays unchanged.
 */
#include "program/Hint_style.h"

#include <QApplication>

int Hint_style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returned) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return Wake_up_delay_ms;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

void Install_hint_style(QApplication& application)
{
    application.setStyle(new Hint_style);  // QApplication takes ownership
}
