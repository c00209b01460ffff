/*
 * Cuts a text into units and finds the piece at, before or after an offset. The three public
 * functions settle offsets outside the text and at its end, so that Piece_holding, which reads
 * text[offset], runs only on one inside it. A neighbour is found by stepping just past the edge of
 * the current piece and asking for the piece there.
 */
#include "view/Text_units.h"

namespace {

bool Blank(char16_t c)
{
    return c == u' ' || c == u'\n';
}

int Size(std::u16string_view text)
{
    return static_cast<int>(text.size());
}

// The piece that holds `offset`, which lies in [0, size).
Text_span Piece_holding(std::u16string_view text, int offset, Text_unit unit)
{
    const std::size_t at = static_cast<std::size_t>(offset);
    std::size_t start = at;
    std::size_t end = at + 1;
    switch (unit) {
    case Text_unit::Character:
        break;
    case Text_unit::Word:
        while (start > 0 && Blank(text[start - 1]) == Blank(text[at]))
            --start;
        while (end < text.size() && Blank(text[end]) == Blank(text[at]))
            ++end;
        break;
    case Text_unit::Sentence:
    case Text_unit::Paragraph:
    case Text_unit::Line:
        while (start > 0 && text[start - 1] != u'\n')
            --start;
        // Testing the character before `end` keeps a line feed in the line it closes, even when
        // `offset` is on it.
        while (end < text.size() && text[end - 1] != u'\n')
            ++end;
        break;
    case Text_unit::Whole:
        start = 0;
        end = text.size();
        break;
    }
    return {static_cast<int>(start), static_cast<int>(end)};
}

}  // namespace

Text_span Unit_at(std::u16string_view text, int offset, Text_unit unit)
{
    if (offset < 0)
        return {0, 0};
    if (offset > Size(text))
        return {Size(text), Size(text)};
    // Tested before the end case, so offset == size still gives the whole text.
    if (unit == Text_unit::Whole)
        return {0, Size(text)};
    if (offset == Size(text))
        return {Size(text), Size(text)};
    return Piece_holding(text, offset, unit);
}

Text_span Unit_before(std::u16string_view text, int offset, Text_unit unit)
{
    if (offset <= 0 || unit == Text_unit::Whole)
        return {0, 0};
    if (offset > Size(text))
        return {Size(text), Size(text)};
    // In "AB CD" at offset 5, Word gives the empty piece [5, 5), so the piece holding 4, [3, 5),
    // is returned.
    const Text_span at = Unit_at(text, offset, unit);
    if (at.start == 0)
        return {0, 0};
    return Piece_holding(text, at.start - 1, unit);
}

Text_span Unit_after(std::u16string_view text, int offset, Text_unit unit)
{
    if (offset < 0)
        return {0, 0};
    if (offset >= Size(text) || unit == Text_unit::Whole)
        return {Size(text), Size(text)};
    const Text_span at = Piece_holding(text, offset, unit);
    if (at.end == Size(text))
        return {Size(text), Size(text)};
    return Piece_holding(text, at.end, unit);
}
