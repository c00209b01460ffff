#pragma once

#include <QMessageBox>
#include <QString>

#include "document/Message_box.h"

// A modal box with a text, a title, one OK button and the icon given (none by default),
// owned by the application (no parent) so that every window of the program waits for it.
// The text is shown as it is, never as markup, with the arrow pointer.
void Show_message_box(const QString& text, const QString& title, QMessageBox::Icon icon = QMessageBox::NoIcon);

// The boxes the document shows while it loads a file, as real message boxes.
class Window_message_box final : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override;
};
