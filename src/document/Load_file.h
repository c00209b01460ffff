#pragma once

#include <functional>
#include <string>

class Message_box;
struct TDump_document;

// TDump_document::Load_file with a step run after the file was sized and before it is
// opened again to be read. Another program may change or remove the file at that moment;
// tests take its part through `between_sizing_and_reading`.
bool Load_file_into(TDump_document& document, const std::string& path, Message_box& boxes,
                    const std::function<void()>& between_sizing_and_reading);
