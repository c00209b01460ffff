#pragma once

#include <string_view>

// The units a screen reader asks a text for, one character, word, sentence, paragraph or
// line at a time, or the whole text.
enum class Text_unit { Character, Word, Sentence, Paragraph, Line, Whole };

// A part of a text, [start, end); empty when start == end.
struct Text_span {
    int start = 0;
    int end = 0;
    bool operator==(const Text_span&) const = default;
};

// Each unit cuts the text into pieces that follow one another with no gap:
// - Character: each character;
// - Word: each run of characters other than blanks, and each run of blanks (spaces and
//   line feeds);
// - Sentence, Paragraph and Line: each line with its line feed (a page of the dump has no
//   sentence or paragraph of its own: its dots stand for bytes, not for full stops);
// - Whole: the text, one piece.
// The piece at `offset` is the one that holds it; at the text's end (offset == size) the
// empty piece there, or the whole text for Whole. The pieces before and after are its
// neighbours, empty at the text's start or end. An offset outside [0, size] has an empty
// piece at the nearer end.
Text_span Unit_at(std::u16string_view text, int offset, Text_unit unit);
Text_span Unit_before(std::u16string_view text, int offset, Text_unit unit);
Text_span Unit_after(std::u16string_view text, int offset, Text_unit unit);
