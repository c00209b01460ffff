#pragma once

#include <QSize>

class QWidget;

// Fills a dialog with a sheet on which its controls stand at fixed places. Made smaller
// than `content`, the dialog scrolls the sheet instead of squeezing the controls. Only the
// controls take the keyboard focus. Returns the sheet, owned by the dialog.
QWidget* Add_scrolling_sheet(QWidget& dialog, QSize content);
