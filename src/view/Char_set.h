#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The program's 8-bit character set (Windows-1252, through Qt's converters). One table
// serves the dump, the change-a-character box and the search text, so they always agree.
namespace Char_set {
// The character with this code. Every one of the 256 codes has one.
QChar Byte_to_char(std::uint8_t code);
// The code of this character, or none when the character is outside the set.
std::optional<std::uint8_t> Char_to_byte(QChar character);
// The codes of a whole text, or none when any character is outside the set.
std::optional<std::string> Encode(const QString& text);
}  // namespace Char_set
