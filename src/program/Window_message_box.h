#pragma once

#include <QString>

#include "document/Message_box.h"

// A modal box with a text, a title, one OK button and no icon, owned by the application
// (no parent) so that every window of the program waits for it.
void Show_message_box(const QString& text, const QString& title);

// The boxes the document shows while it loads a file, as real message boxes.
class Window_message_box final : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override;
};
