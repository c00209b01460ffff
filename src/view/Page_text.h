#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TDump_document;

// The page as a screen reader reads it: one line of text for each line the window shows,
// made from the same page walk as painting and clicks, so that what is read always agrees
// with what is drawn. Each line is the offset (8 hexadecimal digits), two spaces, the codes
// (2 digits each, one space between), two spaces, the characters, then "\n". A byte whose
// character in `characters` is a control character reads as ".", every other byte as its
// character.
std::u16string Page_text(const TDump_document& document, std::int64_t position, int lines,
                         const std::array<char16_t, 256>& characters);

// How a byte's character reads: "." when its character in `characters` is a control
// character (U+0000 to U+001F, U+007F to U+009F), else that character.
char16_t Text_character(std::uint8_t byte, const std::array<char16_t, 256>& characters);

// What a screen reader says of one byte: its code, its character as the text reads it, and
// its offset in the file (8 hexadecimal digits), e.g. "72 r, octet 00000006".
std::u16string Byte_phrase(std::uint8_t byte, std::int64_t index, const std::array<char16_t, 256>& characters);

// Where a byte of the page stands in its text: the offset of its code's first digit and of
// its character.
struct Text_cells {
    int code = 0;
    int character = 0;
};

// The cells of byte `index` in the text of the page, none when the text does not hold it.
std::optional<Text_cells> Byte_text_cells(const TDump_document& document, std::int64_t position, int lines,
                                          std::int64_t index);

// The byte whose code or character holds the text offset; none for an offset in an offset
// column, a blank or a line's end.
std::optional<std::int64_t> Byte_at_text_offset(const TDump_document& document, std::int64_t position, int lines,
                                                int offset);
