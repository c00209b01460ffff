/*
 * Writes the visible page as text and converts between byte indexes and offsets in that text.
 * Page_text builds the string during one Page_walk; Text_lines repeats the walk to record only
 * where each line starts, so the lookups need no string. Line_length, Code_offset and
 * Character_offset restate the spacing Page_text writes, so both must change together. Callers
 * must pass the same `lines` to both sides.
 */
#include "view/Page_text.h"

#include <vector>

#include "document/TDump_document.h"
#include "view/Hex_text.h"
#include "view/Page_layout.h"

namespace {

// Offset, two blanks, the codes with a blank between them, two blanks, the characters and
// the line's end: 4 characters a byte and 12 more.
constexpr int Codes_from = 10;
// A full line of 16 bytes takes 76: offset and blanks 10, codes 47, blanks 2, characters 16, line
// feed 1.
constexpr int Line_length(int bytes)
{
    return 4 * bytes + 12;
}

// One line of the page's text: its first byte, how many bytes it holds and where it starts.
struct Text_line {
    std::int64_t first = 0;
    int bytes = 0;
    int start = 0;
};

std::vector<Text_line> Text_lines(const TDump_document& document, std::int64_t position, int lines)
{
    std::vector<Text_line> text_lines;
    Page_walk(document, position, [&](const Byte_place& place) {
        if (place.line >= lines)
            return;
        if (place.column == 0) {
            const int start = text_lines.empty() ? 0 : text_lines.back().start + Line_length(text_lines.back().bytes);
            text_lines.push_back({place.index, 0, start});
        }
        ++text_lines.back().bytes;
    });
    return text_lines;
}

int Code_offset(const Text_line& line, int column)
{
    return line.start + Codes_from + 3 * column;
}

int Character_offset(const Text_line& line, int column)
{
    // In a full line the characters begin at 10 + 48 + 1 = 59; a line with fewer bytes has them
    // further left.
    return line.start + Codes_from + 3 * line.bytes + 1 + column;
}

}  // namespace

// Gives one code unit for each byte, as Character_offset needs; a raw line feed here would also
// cut the line in two for Text_units.
char16_t Text_character(std::uint8_t byte, const std::array<char16_t, 256>& characters)
{
    // A control character (C0, DEL, C1) would reach a screen reader raw.
    const char16_t character = characters[byte];
    return character < 0x20 || (0x7F <= character && character <= 0x9F) ? u'.' : character;
}

std::u16string Byte_phrase(std::uint8_t byte, std::int64_t index, const std::array<char16_t, 256>& characters)
{
    const std::string code = ByteToHex(byte);
    const std::string offset = DwordToHex(static_cast<std::uint32_t>(index));
    std::u16string phrase(code.begin(), code.end());
    phrase += u' ';
    phrase += Text_character(byte, characters);
    phrase += u", octet ";
    phrase.append(offset.begin(), offset.end());
    return phrase;
}

std::u16string Page_text(const TDump_document& document, std::int64_t position, int lines,
                         const std::array<char16_t, 256>& characters)
{
    std::u16string text;
    std::u16string line_characters;
    const std::uint8_t* bytes = document.Bytes();
    auto append = [&text](const std::string& ascii) { text.append(ascii.begin(), ascii.end()); };
    auto end_line = [&] {
        text += u"  ";
        text += line_characters;
        text += u'\n';
        line_characters.clear();
    };
    Page_walk(document, position, [&](const Byte_place& place) {
        if (place.line >= lines)
            return;
        const std::uint8_t byte = bytes[place.index];
        if (place.column == 0) {
            if (place.line > 0)
                end_line();
            append(DwordToHex(static_cast<std::uint32_t>(place.index)));
            // This blank and the one before the first code make the two that Codes_from counts.
            text += u' ';
        }
        text += u' ';
        append(ByteToHex(byte));
        line_characters += Text_character(byte, characters);
    });
    // The last line has no successor to close it; a page with no bytes stays an empty string.
    if (!text.empty())
        end_line();
    return text;
}

std::optional<Text_cells> Byte_text_cells(const TDump_document& document, std::int64_t position, int lines,
                                          std::int64_t index)
{
    for (const Text_line& line : Text_lines(document, position, lines))
        if (line.first <= index && index < line.first + line.bytes) {
            // For position 0, index 18 is column 2 of the second line: its code is at 76 + 10 + 6
            // = 92 and, if that line is full, its character at 137.
            const int column = static_cast<int>(index - line.first);
            return Text_cells{Code_offset(line, column), Character_offset(line, column)};
        }
    return std::nullopt;
}

std::optional<std::int64_t> Byte_at_text_offset(const TDump_document& document, std::int64_t position, int lines,
                                                int offset)
{
    for (const Text_line& line : Text_lines(document, position, lines)) {
        if (offset < line.start || offset >= line.start + Line_length(line.bytes))
            continue;
        for (int column = 0; column < line.bytes; ++column) {
            const int code = Code_offset(line, column);
            if ((code <= offset && offset < code + 2) || offset == Character_offset(line, column))
                return line.first + column;
        }
        // The offset is in this line but on an offset digit, a blank or the line feed; lines do
        // not overlap, so no later one can hold it.
        return std::nullopt;
    }
    return std::nullopt;
}
