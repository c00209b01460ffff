/*
 * These tests pin down how Unit_at, Unit_before and Unit_after cut a text into pieces and what
 * they return for offsets outside it. A table of hand-worked spans fixes the results on one small
 * text, and a walk over the same text then checks that neighbouring pieces meet exactly. The last
 * two tests cover an empty text and two other texts with far-off offsets, the latter under a time
 * limit. Spans are compared as strings, so a failure prints both ranges.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Child_process.h"
#include "view/Text_units.h"

namespace {

// Two lines of a page, 20 bytes and 4: "00000000  41 42  AB\n" is 20 characters long.
const std::u16string Two_lines = u"00000000  41 42  AB\n00000010  20  \u00A0\n";
// Must stay below Two_lines: both are set in order of definition, and this reads its length, 20 +
// 16 = 36. It is signed so that it can be compared with negative offsets.
const int Size = static_cast<int>(Two_lines.size());

// Kept by hand: a unit missing here is skipped by the loops of the last three tests.
constexpr Text_unit All_units[] = {Text_unit::Character, Text_unit::Word, Text_unit::Sentence,
                                   Text_unit::Paragraph, Text_unit::Line, Text_unit::Whole};

const char* Name(Text_unit unit)
{
    switch (unit) {
    case Text_unit::Character:
        return "character";
    case Text_unit::Word:
        return "word";
    case Text_unit::Sentence:
        return "sentence";
    case Text_unit::Paragraph:
        return "paragraph";
    case Text_unit::Line:
        return "line";
    case Text_unit::Whole:
        return "whole";
    }
    // Reached only by a value that matches no case above.
    return "?";
}

// Half-open form: the first word of Two_lines, offsets 0 to 7, shows as "[0, 8)".
std::string Shown(Text_span span)
{
    return "[" + std::to_string(span.start) + ", " + std::to_string(span.end) + ")";
}

}  // namespace

TEST(Text_units, EachUnitAtBeforeAndAfterAnOffsetIsThePieceExpected)
{
    struct Case {
        Text_unit unit;
        int offset;
        Text_span at;
        Text_span before;
        Text_span after;
    };
    const int n = Size;
    // Offsets below 0 give [0, 0) for all three calls. At n most units have an empty piece but
    // still a last piece before them; past n that is empty too. Whole differs: at n it still
    // covers [0, n), and nothing ever comes before it. Worked example: offset 9 is the second of
    // the two blanks at 8 and 9, so the word there is [8, 10), with [0, 8) before it and "41" at
    // [10, 12) after it.
    const Case cases[] = {
        // Characters: one each.
        {Text_unit::Character, -7, {0, 0}, {0, 0}, {0, 0}},
        {Text_unit::Character, -1, {0, 0}, {0, 0}, {0, 0}},
        {Text_unit::Character, 0, {0, 1}, {0, 0}, {1, 2}},
        {Text_unit::Character, 10, {10, 11}, {9, 10}, {11, 12}},
        {Text_unit::Character, n - 1, {n - 1, n}, {n - 2, n - 1}, {n, n}},
        {Text_unit::Character, n, {n, n}, {n - 1, n}, {n, n}},
        {Text_unit::Character, n + 5, {n, n}, {n, n}, {n, n}},
        // Words: runs of non-blanks, and runs of blanks (a line feed is one).
        {Text_unit::Word, -1, {0, 0}, {0, 0}, {0, 0}},
        {Text_unit::Word, 0, {0, 8}, {0, 0}, {8, 10}},
        {Text_unit::Word, 5, {0, 8}, {0, 0}, {8, 10}},
        {Text_unit::Word, 9, {8, 10}, {0, 8}, {10, 12}},
        {Text_unit::Word, 11, {10, 12}, {8, 10}, {12, 13}},
        {Text_unit::Word, 18, {17, 19}, {15, 17}, {19, 20}},
        {Text_unit::Word, 19, {19, 20}, {17, 19}, {20, 28}},  // the line feed
        {Text_unit::Word, 34, {34, 35}, {32, 34}, {35, 36}},  // a no-break space is no blank
        {Text_unit::Word, n - 1, {n - 1, n}, {34, 35}, {n, n}},
        {Text_unit::Word, n, {n, n}, {n - 1, n}, {n, n}},
        {Text_unit::Word, n + 1, {n, n}, {n, n}, {n, n}},
        // Lines, and the same for sentences and paragraphs.
        {Text_unit::Line, -3, {0, 0}, {0, 0}, {0, 0}},
        {Text_unit::Line, 0, {0, 20}, {0, 0}, {20, n}},
        {Text_unit::Line, 19, {0, 20}, {0, 0}, {20, n}},
        {Text_unit::Line, 20, {20, n}, {0, 20}, {n, n}},
        {Text_unit::Line, n - 1, {20, n}, {0, 20}, {n, n}},
        {Text_unit::Line, n, {n, n}, {20, n}, {n, n}},
        {Text_unit::Line, n + 1, {n, n}, {n, n}, {n, n}},
        {Text_unit::Sentence, n - 1, {20, n}, {0, 20}, {n, n}},
        {Text_unit::Sentence, n, {n, n}, {20, n}, {n, n}},
        {Text_unit::Paragraph, 3, {0, 20}, {0, 0}, {20, n}},
        {Text_unit::Paragraph, n, {n, n}, {20, n}, {n, n}},
        // The whole text: nothing before it or after it.
        {Text_unit::Whole, -1, {0, 0}, {0, 0}, {0, 0}},
        {Text_unit::Whole, 0, {0, n}, {0, 0}, {n, n}},
        {Text_unit::Whole, n, {0, n}, {0, 0}, {n, n}},
        {Text_unit::Whole, n + 1, {n, n}, {0, 0}, {n, n}},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(Name(c.unit)) + " at offset " + std::to_string(c.offset);
        EXPECT_EQ(Shown(Unit_at(Two_lines, c.offset, c.unit)), Shown(c.at)) << where;
        EXPECT_EQ(Shown(Unit_before(Two_lines, c.offset, c.unit)), Shown(c.before)) << where;
        EXPECT_EQ(Shown(Unit_after(Two_lines, c.offset, c.unit)), Shown(c.after)) << where;
    }
}

TEST(Text_units, ThePiecesOfEveryUnitFollowOneAnotherWithNoGapOrOverlap)
{
    for (const Text_unit unit : All_units) {
        if (unit == Text_unit::Whole)
            continue;
        // Each round starts where the last piece ended. For words that is 0, 8, 10, 12, 13, 15,
        // 17, 19, 20, 28, 30, 32, 34, 35, then 36, which ends the loop.
        int next = 0;
        while (next < Size) {
            const Text_span piece = Unit_at(Two_lines, next, unit);
            ASSERT_EQ(piece.start, next) << Name(unit);
            // An empty piece would leave next unchanged and the loop would never end, so this has
            // to be an ASSERT, which leaves the test at once.
            ASSERT_GT(piece.end, piece.start) << Name(unit);
            // Any offset inside a piece must give that same piece, not only its first one.
            for (int inside = piece.start; inside < piece.end; ++inside)
                EXPECT_EQ(Shown(Unit_at(Two_lines, inside, unit)), Shown(piece)) << Name(unit) << " at " << inside;
            if (piece.end < Size) {
                EXPECT_EQ(Shown(Unit_after(Two_lines, next, unit)), Shown(Unit_at(Two_lines, piece.end, unit)));
            }
            if (piece.start > 0) {
                // Only the end is compared, which is enough to show that the two pieces touch.
                EXPECT_EQ(Unit_before(Two_lines, next, unit).end, piece.start) << Name(unit) << " at " << next;
            }
            next = piece.end;
        }
        // The loop also stops if the last piece runs past the text; only equality shows that it
        // ended exactly there.
        EXPECT_EQ(next, Size) << Name(unit);
    }
}

TEST(Text_units, AnEmptyTextHasOnlyEmptyPieces)
{
    for (const Text_unit unit : All_units)
        for (const int offset : {-1, 0, 1})
            for (const auto& unit_of : {Unit_at, Unit_before, Unit_after})
                EXPECT_EQ(Shown(unit_of(u"", offset, unit)), Shown({0, 0})) << Name(unit) << " at " << offset;
}

TEST(Text_units, EveryUnitAnswersAtEveryOffsetWithinItsDeadline)
{
    // A page of 24 full lines, and one whose text does not end with a line feed.
    std::u16string page;
    // Each line is 76 characters with its line feed, so the page has 1824 and offset 100000 lies
    // far beyond it.
    for (int line = 0; line < 24; ++line)
        page += u"00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n";
    for (const std::u16string& text : {page, std::u16string(u"00000000  41  A")}) {
        const int n = static_cast<int>(text.size());
        // The lambda makes no test assertions itself: it returns its findings as text, which is
        // checked after the call. It captures text and n by reference.
        const std::optional<std::string> answers = Output_before_deadline(std::chrono::seconds(10), [&] {
            std::string out;
            for (const Text_unit unit : All_units)
                for (const int offset : {-1000, -1, 0, 1, n - 1, n, n + 1, 100000})
                    for (const auto& unit_of : {Unit_at, Unit_before, Unit_after}) {
                        const Text_span span = unit_of(text, offset, unit);
                        // Empty spans pass, as they are the proper answer at the edges; only a
                        // span that is reversed or reaches outside 0 to n is reported.
                        if (span.start < 0 || span.start > span.end || span.end > n)
                            out += std::string(Name(unit)) + " at " + std::to_string(offset) + ": " + Shown(span) +
                                   "\n";
                    }
            return out;
        });
        // Must come before the dereference below: without an answer the optional is empty, and
        // ASSERT leaves the test here.
        ASSERT_TRUE(answers) << "no answer within the deadline for a text of " << n << " characters";
        EXPECT_EQ(*answers, "") << "pieces outside the text";
    }
}
