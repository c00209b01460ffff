#pragma once

#include <functional>
#include <string>

class Message_box;
class Work_progress;
struct TDump_document;

// TDump_document::Load_file with a step run after the file was opened and sized and before
// it is read through the same descriptor. Another program may change, remove or replace the
// file at that moment; tests take its part through `between_sizing_and_reading`.
// With `progress`, the read of a sized file tells it how far it is and stops when asked.
[[nodiscard]] bool Load_file_into(TDump_document& document, const std::string& path, Message_box& boxes,
                                  const std::function<void()>& between_sizing_and_reading,
                                  Work_progress* progress = nullptr);
