#pragma once

#include <QProxyStyle>

class QApplication;

// The program's style: the platform's own, but hints wake up after half a second.
class Hint_style : public QProxyStyle {
public:
    static constexpr int Wake_up_delay_ms = 500;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;
};

// Makes a Hint_style the application's style (the application owns it).
void Install_hint_style(QApplication& application);
