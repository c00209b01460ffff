#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document/Message_box.h"

// The boxes work on another thread shows, kept, and shown in their order on the window's
// thread once the work is over.
class Recorded_boxes final : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override { boxes_.emplace_back(text, title); }
    void Show_to(Message_box& boxes) const
    {
        for (const auto& [text, title] : boxes_)
            boxes.Show(text, title);
    }

private:
    std::vector<std::pair<std::string, std::string>> boxes_;
};
