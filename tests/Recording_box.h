#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "document/Message_box.h"

// A message box as the user saw it.
struct Shown_box {
    std::string text;
    std::string title;
    bool operator==(const Shown_box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown_box& box)
{
    return out << "[" << box.text << " | " << box.title << "]";
}

// Keeps the boxes the document shows, in order, instead of showing them.
class Recording_box : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override { shown.push_back({text, title}); }
    std::vector<Shown_box> shown;
};
