/*
 * Checks a page written as plain text: a line is an eight-digit offset, two blanks, the codes with
 * a blank between them, two blanks, the characters and a line feed. Page_text takes the position,
 * the number of lines shown and a table from byte to character, and control characters read as
 * dots. Byte_text_cells and Byte_at_text_offset go from a byte to its places in that text and
 * back, so they depend on the same line layout. Byte_phrase words a single byte.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "Held_document.h"
#include "document/TDump_document.h"
#include "view/Page_text.h"

namespace {

// A document holding these bytes as if a file had been read.
TDump_document Document_of(const std::string& bytes)
{
    TDump_document document;
    // Without the flag the text is empty even though the bytes are held.
    document.File_loaded = true;
    Hold(document, bytes);
    return document;
}

// Each code's character is the code itself (Latin-1), so a test can name it by its code.
std::array<char16_t, 256> Latin1()
{
    std::array<char16_t, 256> table{};
    // The counter is an int because an 8-bit one would wrap to 0 before reaching 256 and the loop
    // would not end.
    for (int code = 0; code < 256; ++code)
        table[static_cast<std::size_t>(code)] = static_cast<char16_t>(code);
    return table;
}

// Widens char by char, which is right for ASCII only: where char is signed, a code from 128 up
// would become a large 16-bit value.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The letter repeats every 26 bytes, so an expected line can be worked out: byte 1984 is 76 * 26 +
// 8, an I (code 49).
std::string Letters(int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>('A' + i % 26);
    return bytes;
}

}  // namespace

TEST(Page_text, ReadsEachShownLineAsOffsetCodesAndCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t position;
        std::string text;
    };
    // The length 4 is needed because the second piece starts with a zero, at which a plain literal
    // would end.
    const std::string twenty = std::string("ABCDEFGHIJKLMNOP") + std::string("\x00\x01\x41\x7F", 4);
    // A short line is not padded: its characters follow two blanks after its last code, so their
    // column depends on how many bytes the line holds.
    const Case cases[] = {
        {"empty file", "", 0, ""},
        {"one byte", "A", 0, "00000000  41  A\n"},
        {"20 bytes", twenty, 0,
         "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
         "00000010  00 01 41 7F  ..A.\n"},
        {"20 bytes at 17: the page from byte 16", twenty, 17, "00000010  00 01 41 7F  ..A.\n"},
        {"32 bytes at 32: an empty page", Letters(32), 32, ""},
        {"tab, line feed, carriage return and 31 read as dots", std::string("\t\n\r\x1F a~", 7), 0,
         "00000000  09 0A 0D 1F 20 61 7E  .... a~\n"},
    };
    for (const Case& c : cases) {
        const TDump_document document = Document_of(c.bytes);
        EXPECT_EQ(Page_text(document, c.position, 24, Latin1()), U16(c.text)) << c.name;
    }
}

TEST(Page_text, HoldsOnlyTheLinesShownAndEndsWithTheLastPartialLine)
{
    const TDump_document document = Document_of(Letters(2000));
    const std::u16string text = Page_text(document, 0, 24, Latin1());
    EXPECT_EQ(text.size(), 24u * 76u);
    EXPECT_EQ(text.substr(23 * 76, 10), u"00000170  ");
    EXPECT_EQ(text.back(), u'\n');

    // The file's last line holds 2000 - 1984 = 16 bytes; 1990 bytes leave 6 on it.
    const TDump_document partial = Document_of(Letters(1990));
    const std::u16string last = Page_text(partial, 1984, 24, Latin1());
    EXPECT_EQ(last, U16("000007C0  49 4A 4B 4C 4D 4E  IJKLMN\n"));
}

TEST(Page_text, ReadsBytesFrom128AsTheirCharactersInTheSet)
{
    std::string bytes;
    for (int code = 0x80; code <= 0xFF; ++code)
        bytes += static_cast<char>(code);
    const TDump_document document = Document_of(bytes);
    const std::u16string text = Page_text(document, 0, 24, Latin1());
    // The 128 bytes fill 8 whole lines, so the fixed columns used below hold for all of them.
    ASSERT_EQ(text.size(), 8u * 76u);
    // Latin-1's codes 0x80 ... 0x9F are control characters: dots.
    for (int code = 0x80; code <= 0xFF; ++code) {
        const int k = code - 0x80;
        const char16_t expected = code <= 0x9F ? u'.' : static_cast<char16_t>(code);
        EXPECT_EQ(text[static_cast<std::size_t>(k / 16 * 76 + 59 + k % 16)], expected) << code;
    }
}

TEST(Page_text, ReadsABytesCharacterAsADotExactlyWhenItIsAControlCharacter)
{
    struct Case {
        std::uint8_t byte;
        char16_t character;  // in the set
        char16_t read;
    };
    // Dots stand for the characters below 0x20 and those from 0x7F to 0x9F. A code in that second
    // range keeps its character when the set maps it elsewhere, as 0x80 does with the euro sign.
    const Case cases[] = {
        {0x00, u'\0', u'.'},
        {0x09, u'\t', u'.'},
        {0x1F, 0x1F, u'.'},
        {0x20, u' ', u' '},
        {0x7E, u'~', u'~'},
        {0x7F, 0x7F, u'.'},
        {0x80, u'€', u'€'},
        {0x81, 0x81, u'.'},
        {0x8D, 0x8D, u'.'},
        {0x8F, 0x8F, u'.'},
        {0x90, 0x90, u'.'},
        {0x9D, 0x9D, u'.'},
        {0x9F, u'Ÿ', u'Ÿ'},
        {0xA0, u' ', u' '},
        {0xFF, u'ÿ', u'ÿ'},
        // What counts is the character, not the code: a set may give any code any character.
        {0x41, 0x85, u'.'},
        {0x05, u'E', u'E'},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so that one case's changed entry does not reach the next.
        std::array<char16_t, 256> set = Latin1();
        set[c.byte] = c.character;
        EXPECT_EQ(Text_character(c.byte, set), c.read) << int(c.byte);
        const TDump_document document = Document_of(std::string(1, static_cast<char>(c.byte)));
        // With a single byte the character stands at 8 + 2 + 2 + 2 = 14, after the offset, the
        // code and the blanks.
        EXPECT_EQ(Page_text(document, 0, 24, set).substr(14, 1), std::u16string(1, c.read)) << int(c.byte);
    }
}

TEST(Page_text, NoFileChosenReadsAsAnEmptyText)
{
    TDump_document document = Document_of("ABC");
    document.File_loaded = false;
    EXPECT_EQ(Page_text(document, 0, 24, Latin1()), u"");
}

TEST(Page_text, EachByteHasItsCodeAndCharacterOffsetsAndBack)
{
    const TDump_document document = Document_of(Letters(20));
    const std::u16string text = Page_text(document, 0, 24, Latin1());
    // The second line holds only 4 bytes, so its characters start at column 23, not 59. Byte 17
    // has its code at 76 + 13 = 89 and its character at 76 + 24 = 100.
    for (std::int64_t index = 0; index < 20; ++index) {
        const std::optional<Text_cells> cells = Byte_text_cells(document, 0, 24, index);
        ASSERT_TRUE(cells) << index;
        const std::u16string code = text.substr(static_cast<std::size_t>(cells->code), 2);
        // Two digits and the terminating zero.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>('A' + index));
        EXPECT_EQ(code, U16(hex)) << index;
        EXPECT_EQ(text[static_cast<std::size_t>(cells->character)], static_cast<char16_t>('A' + index)) << index;
        // Both digits of the code and the character lead back to the byte.
        EXPECT_EQ(Byte_at_text_offset(document, 0, 24, cells->code), index);
        EXPECT_EQ(Byte_at_text_offset(document, 0, 24, cells->code + 1), index);
        EXPECT_EQ(Byte_at_text_offset(document, 0, 24, cells->character), index);
    }
    EXPECT_FALSE(Byte_text_cells(document, 0, 24, 20));
    EXPECT_FALSE(Byte_text_cells(document, 16, 24, 3));      // not on the page from byte 16
    EXPECT_FALSE(Byte_at_text_offset(document, 0, 24, 0));   // the offset column
    EXPECT_FALSE(Byte_at_text_offset(document, 0, 24, 12));  // the blank after byte 0's code
    EXPECT_FALSE(Byte_at_text_offset(document, 0, 24, 75));  // the first line's end
    // The offset just past the text, where a caret can stand, belongs to no byte.
    EXPECT_FALSE(Byte_at_text_offset(document, 0, 24, static_cast<int>(text.size())));
}

TEST(Page_text, AByteIsSaidAsItsCodeItsCharacterAndItsOffset)
{
    struct Case {
        std::uint8_t byte;
        std::int64_t index;
        std::string said;
    };
    // The character is put in as it reads on the page, so a zero byte gives a dot and a blank
    // leaves two blanks before the comma. The offset has eight uppercase digits.
    const Case cases[] = {
        {0x72, 6, "72 r, octet 00000006"},
        {0x00, 0, "00 ., octet 00000000"},
        {0x20, 0x7CF, "20  , octet 000007CF"},
        {0x81, 0x7FFFFFFE, "81 ., octet 7FFFFFFE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Byte_phrase(c.byte, c.index, Latin1()), U16(c.said)) << c.said;
    std::array<char16_t, 256> set = Latin1();
    set[0xE9] = u'\u00E9';
    EXPECT_EQ(Byte_phrase(0xE9, 1, set), u"E9 \u00E9, octet 00000001");
}
