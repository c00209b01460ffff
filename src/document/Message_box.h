#pragma once

#include <string>

// Where the document sends the boxes it shows itself while loading a file.
// The main window implements it with a real message box; tests record the calls.
class Message_box {
public:
    virtual ~Message_box() = default;
    // A modal box with one OK button and no icon. Texts are UTF-8.
    virtual void Show(const std::string& text, const std::string& title) = 0;
};
