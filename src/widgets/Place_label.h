#pragma once

#include <QRect>

class QLabel;

// Puts a one-line label into the box its text had in the designed layout. That layout was
// drawn for a narrower font than the one we usually find, so a text that would not fit is
// condensed just enough (font stretch) rather than cut off or pushed into its neighbours.
void Place_label(QLabel* label, const QRect& box);

// True when the label's whole text shows on one line within its width.
bool Label_text_fits(const QLabel* label);
