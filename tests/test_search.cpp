/*
 * Checks text search over bytes followed by a terminating zero. Find_first scans from byte 0;
 * Find_next scans from Search_resume and, finding nothing, once more from byte 0; a scan ends at
 * the first zero it meets. Tables fix the answers and the resume left behind for chosen cases,
 * while Reference spells the same rules out byte by byte for random and adversarial data. The last
 * tests call Find_before_zero directly on memory whose end borders an unreadable page, so a read
 * past the terminator crashes instead of going unnoticed.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Held_document.h"
#include "document/TDump_document.h"
#include "document/scan/Adversarial_texts.h"
#include "document/scan/Find_before_zero.h"

namespace {

using Position = std::optional<std::int64_t>;
// Stands both for no match and for no resume position.
constexpr Position None = std::nullopt;

// The size is given because building a string from the pointer alone would stop at the first zero
// byte.
std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

enum class Operation { First, Next };

// Steps of a case run on one document, so the resume a step leaves is where the next Find_next
// begins.
struct Step {
    Operation operation;
    Position found;
    // One past the start of a match, 0 after a Find_next that found nothing, and unchanged after a
    // Find_first that found nothing.
    Position resume_after;
};

struct Search_case {
    const char* name;
    std::string bytes;
    std::string text;
    // Put into the document before the first step; it may lie outside the bytes, which then counts
    // as no resume.
    Position resume_before;
    std::vector<Step> steps;
};

constexpr Operation First = Operation::First;
constexpr Operation Next = Operation::Next;

// Runs the steps in order and checks the resume after each as well as the match, since a wrong
// resume might otherwise show only in a later step. The traces name the case and the step, counted
// from 1.
void Run_case(const Search_case& c)
{
    SCOPED_TRACE(c.name);
    TDump_document document;
    Hold(document, c.bytes);
    document.Search_resume = c.resume_before;
    int number = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++number);
        const Position found = step.operation == First ? document.Find_first(c.text) : document.Find_next(c.text);
        EXPECT_EQ(found, step.found);
        EXPECT_EQ(document.Search_resume, step.resume_after);
    }
}

// A match at p leaves p + 1, not the end of the match, so overlapping matches are found: aa in
// aaaa is found at 0, 1 and 2, and then again at 0 after the wrap.
TEST(Text_search, Cases)
{
    // In ab, zero, ab, zero, ab with the resume at 3, the match at 3 leaves 4. The next scan from
    // 4 stops at the zero at 5 and wraps to 0, so the last ab at 6 is not reached. The empty text
    // matches at a nonzero byte but not at a zero, which ends the scan first. A text that itself
    // holds a zero has no match, even where the same bytes occur.
    const std::vector<Search_case> cases = {
        {"abcabc: bc at 1, then 4, then over again at 1",
         "abcabc",
         "bc",
         None,
         {{First, 1, 2}, {Next, 4, 5}, {Next, 1, 2}}},
        {"overlapping occurrences are all found",
         "aaaa",
         "aa",
         None,
         {{First, 0, 1}, {Next, 1, 2}, {Next, 2, 3}, {Next, 0, 1}}},
        {"the scan ends at the zero byte", Bytes("AB\0CD", 5), "CD", None, {{First, None, None}, {Next, None, 0}}},
        {"first byte zero: nothing is ever found",
         Bytes("\0abc", 4),
         "abc",
         2,
         {{First, None, 2}, {Next, None, 0}, {Next, None, 0}}},
        {"a match ending on the last byte, found again after the wrap",
         "abc",
         "bc",
         None,
         {{First, 1, 2}, {Next, 1, 2}}},
        {"one character only at the last byte", "xyzq", "q", None, {{First, 3, 4}, {Next, 3, 4}, {Next, 3, 4}}},
        {"an absent text: none, and the resume goes to 0", "abcdef", "zz", 3, {{Next, None, 0}, {Next, None, 0}}},
        {"case counts", "ABC", "abc", None, {{First, None, None}, {Next, None, 0}}},
        {"case counts, lower case found after upper case", "ABC abc", "abc", None, {{First, 4, 5}, {Next, 4, 5}}},
        {"8-bit codes compare as themselves", "\xc9t\xc9 \xe9t\xe9", "\xe9t\xe9", None, {{First, 4, 5}}},
        {"Find_next without a resume goes straight to the wrap", "abcabc", "bc", None, {{Next, 1, 2}}},
        {"Find_first without a match changes nothing", "abcabc", "x", 4, {{First, None, 4}}},
        {"Find_first starts at 0 whatever the resume", "abcabc", "bc", 5, {{First, 1, 2}}},
        {"the empty text matches at every nonzero byte",
         Bytes("ab\0c", 4),
         "",
         None,
         {{First, 0, 1}, {Next, 1, 2}, {Next, 0, 1}}},
        {"the empty text on a first zero byte", Bytes("\0a", 2), "", None, {{First, None, None}, {Next, None, 0}}},
        {"a resume after the first zero scans up to the next zero",
         Bytes("ab\0ab\0ab", 8),
         "ab",
         3,
         {{Next, 3, 4}, {Next, 0, 1}, {Next, 0, 1}}},
        {"a resume at the terminator starts over", "abc", "a", 3, {{Next, 0, 1}}},
        {"a resume out of range counts as none", "abc", "c", 99, {{Next, 2, 3}}},
        {"a text longer than the bytes", "ab", "abc", None, {{First, None, None}, {Next, None, 0}}},
        {"a match right before the zero", Bytes("xab\0", 4), "ab", None, {{First, 1, 2}}},
        {"a text cannot cross the zero", Bytes("ab\0cd", 5), "bc", None, {{First, None, None}, {Next, None, 0}}},
        {"a text holding a zero matches nowhere",
         Bytes("ab\0cd", 5),
         Bytes("b\0c", 3),
         1,
         {{First, None, 1}, {Next, None, 0}}},
        {"an empty file", "", "a", None, {{First, None, None}, {Next, None, 0}}},
        {"the empty text in an empty file", "", "", 0, {{First, None, 0}, {Next, None, 0}}},
    };
    for (const Search_case& c : cases)
        Run_case(c);
}

// A search passes over the bytes that earlier ones saw hold no zero without looking for
// one: what it was told must hold however the bytes changed since, and each search may only
// add what is true.
TEST(Text_search, WhatEarlierSearchesSawStaysTrueThroughEdits)
{
    struct Edit {
        std::int64_t position;
        char value;
    };
    // Either an edit or a search: when edit is set, text and found are not looked at.
    struct Action {
        std::optional<Edit> edit;  // none: Find_first(text)
        std::string text;
        Position found;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Action> actions;
    };
    const auto find = [](std::string text, Position found) { return Action{std::nullopt, std::move(text), found}; };
    const auto write = [](std::int64_t position, char value) { return Action{Edit{position, value}, "", None}; };
    // The needle starts at 300, well after the byte at 150 that is later changed, so the zero
    // lands inside a stretch that earlier searches have already passed over.
    const std::string long_bytes = std::string(300, 'x') + "needle" + std::string(300, 'x');
    // In the first case the search for q passes all nine bytes. The zero then written at 4 leaves
    // abca before it, so bca is still found at 1 but cab, which occurred at 2, is not. The zero
    // written at 2 leaves only ab, and c is gone as well. The second case goes the other way: with
    // the zero at 2 replaced by z, the scan reaches cd at 3.
    const std::vector<Case> cases = {
        {"a zero written where a search saw none ends the next search there",
         "abcabcabc",
         {find("q", None), write(4, '\0'), find("bca", 1), find("cab", None), find("c", 2), write(2, '\0'),
          find("c", None), find("ab", 0)}},
        {"a zero written over at the first zero lets the search go past it",
         Bytes("ab\0cd", 5),
         {find("cd", None), write(2, 'z'), find("cd", 3), find("bz", 1)}},
        {"an absent letter, then other searches, never take in the first zero",
         Bytes("ab\0cd\0ef", 8),
         {find("q", None), find("q", None), find("cd", None), find("d", None), find("qq", None), find("cd", None)}},
        {"an absent repeating text, then other searches, never take in the first zero",
         Bytes("ab\0cd\0ef", 8),
         {find("qqqq", None), find("qqqq", None), find("cd", None), find("c", None)}},
        {"an absent text over long bytes, then a zero written in the middle",
         long_bytes,
         {find("pin", None), find("needle", 300), write(150, '\0'), find("needle", None), find("xx", 0),
          write(150, 'x'), find("needle", 300), find("xxn", 298)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is made once per case and kept through all its actions, because what it
        // remembers from one search to the next is what is tested.
        TDump_document document;
        Hold(document, c.bytes);
        int number = 0;
        for (const Action& action : c.actions) {
            SCOPED_TRACE(testing::Message() << "action " << ++number << " '" << action.text << "'");
            if (action.edit)
                document.Replace_byte(action.edit->position, static_cast<std::uint8_t>(action.edit->value));
            else
                EXPECT_EQ(document.Find_first(action.text), action.found);
        }
    }
}

// Cases placed around the chunk boundaries of the scan.
TEST(Text_search, AroundChunkBoundaries)
{
    const std::size_t k = Scan_chunk;
    // None of the searched texts contains an x, so over this filler a match can begin only where a
    // piece was put.
    const std::string filler(3 * k, 'x');
    // Writes the pieces over the filler in the order listed. A piece must end within the bytes, as
    // replacing past the end would make the string longer and move the terminator. A size of 0
    // means the three chunks of filler.
    const auto with = [&](std::initializer_list<std::pair<std::size_t, std::string>> pieces, std::size_t size = 0) {
        std::string bytes = size ? std::string(size, 'x') : filler;
        for (const auto& [at, piece] : pieces)
            bytes.replace(at, piece.size(), piece);
        return bytes;
    };
    const auto at = [](std::size_t p) { return Position(static_cast<std::int64_t>(p)); };
    // With k as the chunk size, abcd at k - 2 has two letters on each side of the boundary. In the
    // case resumed after a zero, the scan starts at 11, just past the zero at 10, and finds k + 7;
    // the next one runs to the terminator, wraps, and finds 3 before that zero. Where the size is
    // a whole number of chunks, the terminator is the first byte of a further chunk.
    const std::vector<Search_case> cases = {
        {"a match straddling the first boundary",
         with({{k - 2, "abcd"}}),
         "abcd",
         None,
         {{First, at(k - 2), at(k - 1)}}},
        {"a match straddling a later boundary",
         with({{2 * k - 3, "abcdef"}}),
         "abcdef",
         None,
         {{First, at(2 * k - 3), at(2 * k - 2)}}},
        {"a long match straddling a boundary",
         with({{k - 100, std::string(150, 'y') + "z"}}),
         std::string(150, 'y') + "z",
         None,
         {{First, at(k - 100), at(k - 99)}}},
        {"a one-character text on each side of a boundary",
         with({{k - 1, "ab"}}),
         "b",
         None,
         {{First, at(k), at(k + 1)}, {Next, at(k), at(k + 1)}}},
        {"a match starting exactly at a boundary", with({{k, "abc"}}), "abc", None, {{First, at(k), at(k + 1)}}},
        {"a match filling a chunk's last bytes", with({{k - 3, "abc"}}), "abc", None, {{First, at(k - 3), at(k - 2)}}},
        {"a zero at the boundary ends the scan",
         with({{k, std::string(1, '\0')}, {k + 5, "abc"}}),
         "abc",
         None,
         {{First, None, None}, {Next, None, 0}}},
        {"a zero as a chunk's last byte ends the scan",
         with({{k - 1, std::string(1, '\0')}, {k + 5, "abc"}}),
         "abc",
         None,
         {{First, None, None}}},
        {"a text crossing the first zero at a boundary",
         with({{k - 2, Bytes("ab\0d", 4)}}),
         "abcd",
         None,
         {{First, None, None}}},
        {"a text cut by a zero just past the boundary",
         with({{k - 2, Bytes("abc\0", 4)}}),
         "abcd",
         None,
         {{First, None, None}}},
        {"the match before a zero in the next chunk",
         with({{k - 2, "ab"}, {k, std::string(1, '\0')}}),
         "ab",
         None,
         {{First, at(k - 2), at(k - 1)}, {Next, at(k - 2), at(k - 1)}}},
        {"resumed mid-chunk, the next match straddles a boundary",
         with({{100, "abcd"}, {2 * k - 1, "abcd"}}),
         "abcd",
         None,
         {{First, at(100), at(101)}, {Next, at(2 * k - 1), at(2 * k)}, {Next, at(100), at(101)}}},
        {"resumed after a zero, a match beyond a boundary",
         with({{10, std::string(1, '\0')}, {k + 7, "abc"}, {3, "abc"}}),
         "abc",
         at(11),
         {{Next, at(k + 7), at(k + 8)}, {Next, at(3), at(4)}}},
        {"a match ending at the terminator, size a multiple of the chunk",
         with({{2 * k - 4, "abcd"}}, 2 * k),
         "abcd",
         None,
         {{First, at(2 * k - 4), at(2 * k - 3)}, {Next, at(2 * k - 4), at(2 * k - 3)}}},
        {"one character as the last byte, size a multiple of the chunk",
         with({{k - 1, "q"}}, k),
         "q",
         None,
         {{First, at(k - 1), at(k)}, {Next, at(k - 1), at(k)}}},
        {"a text that would end past the terminator", with({{k - 3, "abc"}}, k), "abcd", None, {{First, None, None}}},
    };
    for (const Search_case& c : cases)
        Run_case(c);
}

// With nothing held there is not even a terminator to stop at, so each call has to answer before
// reading. The empty text matches at the end of held bytes, but here it does not match even at 0.
TEST(Text_search, NoBufferFindsNothingAndKeepsTheResume)
{
    TDump_document document;
    document.Search_resume = 0;
    EXPECT_EQ(document.Find_first("a"), None);
    EXPECT_EQ(document.Find_next("a"), None);
    EXPECT_EQ(document.Find_next(""), None);
    EXPECT_EQ(document.Search_resume, Position(0));
    EXPECT_FALSE(document.Match_at(0, ""));
}

TEST(Text_search, MatchAt)
{
    TDump_document document;
    Hold(document, Bytes("abc\0de", 6));
    struct Case {
        std::int64_t position;
        std::string text;
        bool matches;
    };
    // Match_at compares in place and is not stopped by a zero before its position: de at 4 matches
    // although a zero stands at 3. Positions run from 0 to the size, 6 here, where just the empty
    // text matches. A text reaching past the last byte does not match, nor does one that holds a
    // zero, though c, zero, d are the very bytes at 2.
    const std::vector<Case> cases = {
        {0, "abc", true},  {0, "ab", true}, {0, "abd", false}, {0, "ABC", false},
        {1, "bc", true},   {4, "de", true}, {5, "e", true},    {5, "ef", false},
        {4, "def", false}, {0, "", true},   {6, "", true},     {6, "x", false},
        {7, "", false},    {-1, "", false}, {-1, "a", false},  {2, Bytes("c\0d", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document.Match_at(c.position, c.text), c.matches) << c.position << " '" << c.text << "'";
}

// The search as its definition reads, one position and one byte at a time.
struct Reference {
    std::string bytes;  // with the terminator
    Position resume;

    // Makes no bounds check. It relies on the text holding no zero, so that the comparison fails
    // at the terminator at the latest, and on p being no greater than the terminator's index. The
    // random test drops zeros from its texts for this reason.
    bool Match_at(std::size_t p, const std::string& text) const
    {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (bytes[p + k] != text[k])
                return false;
        return true;
    }
    // Ends at the first zero from p on, and the terminator guarantees that there is one. The
    // resume changes only on a match, which is how First leaves it alone when nothing is found.
    Position Scan(std::size_t p, const std::string& text)
    {
        for (; bytes[p] != 0; ++p)
            if (Match_at(p, text)) {
                // A match on the last byte leaves the terminator's index, which is a valid start
                // that finds nothing.
                resume = static_cast<std::int64_t>(p) + 1;
                return static_cast<std::int64_t>(p);
            }
        return None;
    }
    Position First(const std::string& text) { return Scan(0, text); }
    Position Next(const std::string& text)
    {
        // Without a resume the first scan starts on the terminator and ends at once, so the search
        // goes straight to the wrap.
        const std::size_t terminator = bytes.size() - 1;
        if (const Position found = Scan(resume ? static_cast<std::size_t>(*resume) : terminator, text))
            return found;
        // Set before the second scan, which overwrites it on a match; the 0 stays only if both
        // scans fail.
        resume = 0;
        return Scan(0, text);
    }
};

// Random bytes over a small alphabet (so that matches and near misses abound), with some
// zeros, against the reference, through sequences of searches and edits.
TEST(Text_search, AgreesWithTheReference)
{
    // The fixed seed makes a failure repeatable with the same standard library; how the
    // distribution turns the generator's numbers into a range may differ between libraries.
    std::mt19937 generator(20240611);
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value, so callers
    // check the size first or add 1 to it.
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator); };
    const std::vector<std::size_t> sizes = {
        0, 1, 2, 7, 64, 1000, Scan_chunk - 1, Scan_chunk, Scan_chunk + 1, 2 * Scan_chunk + 333, 3 * Scan_chunk};
    for (int round = 0; round < 60; ++round) {
        // The first eleven rounds take the listed sizes, among them the empty file and those next
        // to a chunk boundary; later rounds draw one at random.
        const std::size_t size = round < static_cast<int>(sizes.size()) ? sizes[round] : below(3 * Scan_chunk + 500);
        // The last alphabet yields an a three times out of four, which gives long runs and many
        // near misses.
        const std::string alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc" : "aaab";
        std::string bytes(size, 'a');
        for (char& byte : bytes)
            byte = alphabet[below(alphabet.size())];
        // Every fourth round has no zeros, so its first scans can run over all the bytes. Other
        // rounds draw up to three, and two draws may fall on the same byte.
        const std::size_t zeros = round % 4 == 0 ? 0 : below(4);
        for (std::size_t z = 0; z < zeros && size > 0; ++z)
            bytes[below(size)] = '\0';
        SCOPED_TRACE(testing::Message() << "round " << round << ", size " << size << ", zeros " << zeros);

        TDump_document document;
        Hold(document, bytes);
        // The reference keeps its own copy with the terminator added, so an edit has to be made
        // there too.
        Reference reference{bytes + '\0', None};

        for (int step = 0; step < 40; ++step) {
            // A piece of the bytes (so it occurs) or random letters, from 0 to 80 long,
            // with its zeros dropped.
            std::string text;
            // One text in ten is long, 20 to 79 letters; the others have 0 to 8, so the empty text
            // comes up as well.
            const std::size_t length = below(10) == 0 ? 20 + below(60) : below(9);
            // size > length keeps the range handed to below at 1 or more.
            if (below(2) == 0 && size > length) {
                text = bytes.substr(below(size - length), length);
                text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            } else {
                for (std::size_t k = 0; k < length; ++k)
                    text.push_back(alphabet[below(alphabet.size())]);
            }
            // Three in ten actions are Find_first, five Find_next, one an edit and one a new
            // resume. With no bytes to edit, the edit's share goes to the resume.
            const std::size_t action = below(10);
            SCOPED_TRACE(testing::Message() << "step " << step << ", action " << action << ", text '" << text << "'");
            if (action < 3) {
                EXPECT_EQ(document.Find_first(text), reference.First(text));
            } else if (action < 8) {
                EXPECT_EQ(document.Find_next(text), reference.Next(text));
            } else if (action < 9 && size > 0) {
                // Zeros too: they move the end of the scan.
                const std::size_t p = below(size);
                const char value = below(5) == 0 ? '\0' : alphabet[below(alphabet.size())];
                // The edit goes into three copies: the document, the reference, and bytes, from
                // which later texts are cut.
                document.Replace_byte(static_cast<std::int64_t>(p), static_cast<std::uint8_t>(value));
                reference.bytes[p] = value;
                bytes[p] = value;
            } else {
                // size + 1 lets the resume fall on the terminator too, and keeps the range valid
                // for an empty file.
                const Position resume = below(3) == 0 ? None : Position(static_cast<std::int64_t>(below(size + 1)));
                document.Search_resume = resume;
                reference.resume = resume;
            }
            // ASSERT, because once the two resumes differ the later steps would start from
            // different places and their failures would say nothing new.
            ASSERT_EQ(document.Search_resume, reference.resume);
        }
    }
}

// Data on which every candidate fails only after many equal bytes (the scan's worst cases,
// which the benchmark times): the scan must still give the reference's answers (through its
// linear fallback) in reasonable time.
TEST(Text_search, AdversarialDataAgreesWithTheReference)
{
    // Taken as a copy so that one more case can be added to it.
    std::vector<scan::Adversarial_text> cases = scan::Adversarial_texts();
    // Not a worst case, as the text occurs (at 3): a run in which a comparison fails, then
    // one less than a period further on matches.
    cases.push_back({"(abaab)^2 in (aabab)*", "aabab", "abaababaab"});
    for (const scan::Adversarial_text& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // Whole units are added until the bytes pass three chunks, so the near misses go on across
        // several boundaries and the last unit is not cut.
        while (bytes.size() < 3 * Scan_chunk + 1000)
            bytes += c.unit;
        TDump_document document;
        Hold(document, bytes);
        Reference reference{bytes + '\0', None};
        EXPECT_EQ(document.Find_first(c.text), reference.First(c.text));
        EXPECT_EQ(document.Find_next(c.text), reference.Next(c.text));
        // Now plant the text at a few places: across chunk boundaries, at the start of one,
        // and at the very end.
        const std::size_t n = c.text.size();
        // With n letters, the first place puts half the text on each side of a boundary. The
        // third, 2 * Scan_chunk - n + 1, puts just its last letter past one. The fourth starts on
        // a boundary and the fifth ends on the last byte.
        for (const std::size_t at :
             {Scan_chunk - n / 2, std::size_t{777}, 2 * Scan_chunk - n + 1, 3 * Scan_chunk, bytes.size() - n}) {
            // Planted texts are not taken out again, so later rounds have more to find. Both
            // resumes are cleared to make each round start alike.
            document.Search_resume = reference.resume = None;
            for (std::size_t k = 0; k < c.text.size(); ++k) {
                // Written one byte at a time through the document, which has already searched
                // these bytes and must not rely on what it saw before the edit.
                document.Replace_byte(static_cast<std::int64_t>(at + k), static_cast<std::uint8_t>(c.text[k]));
                reference.bytes[at + k] = c.text[k];
            }
            EXPECT_EQ(document.Find_first(c.text), reference.First(c.text));
            // Four steps take the search through several planted texts or round the wrap.
            for (int step = 0; step < 4; ++step)
                EXPECT_EQ(document.Find_next(c.text), reference.Next(c.text));
            EXPECT_EQ(document.Search_resume, reference.resume);
        }
    }
}

// Bytes placed at the very end of readable memory, right before a page that cannot be read,
// with another such page right before them: any read outside the bytes stops the test.
class Fenced_bytes {
public:
    // The region is an unreadable page, the readable pages, and another unreadable page. Failure
    // to set it up does not throw: Data() stays null, and the tests check for that before
    // scanning.
    explicit Fenced_bytes(const std::string& bytes)
    {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds the bytes and their terminator up to whole pages: 200 bytes with pages of 4096
        // give (201 + 4095) / 4096 = 1 page.
        inner_ = (bytes.size() + 1 + page - 1) / page * page;
        size_ = inner_ + 2 * page;
        // Everything is mapped without access first and just the middle opened afterwards, which
        // leaves the outer two pages as fences.
        void* region = ::mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED)
            return;
        region_ = static_cast<std::uint8_t*>(region);
        // On failure region_ is already set, so the destructor still unmaps it, while data_ stays
        // null.
        if (::mprotect(region_ + page, inner_, PROT_READ | PROT_WRITE) != 0)
            return;
        // Counted back from the end of the readable part so that the terminator is its last byte;
        // reading one byte further touches the fence.
        data_ = region_ + page + inner_ - (bytes.size() + 1);
        std::memcpy(data_, bytes.data(), bytes.size());
        data_[bytes.size()] = 0;
    }
    ~Fenced_bytes()
    {
        if (region_)
            ::munmap(region_, size_);
    }
    // The object owns its mapping; a copy would unmap the same region a second time.
    Fenced_bytes(const Fenced_bytes&) = delete;
    Fenced_bytes& operator=(const Fenced_bytes&) = delete;
    // Valid only while the object lives, and null if the memory could not be set up.
    const std::uint8_t* Data() const { return data_; }

private:
    std::uint8_t* region_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t inner_ = 0;
    std::size_t size_ = 0;
};

// The scan from `start` as its definition reads.
std::optional<std::size_t> Reference_scan(const std::string& bytes, std::size_t start, const std::string& text)
{
    const std::string terminated = bytes + '\0';
    // compare clips its range at the end of the string, so a text that would run past the end
    // meets a shorter piece and does not match.
    for (std::size_t p = start; terminated[p] != 0; ++p)
        if (terminated.compare(p, text.size(), text) == 0)
            return p;
    return std::nullopt;
}

// Every start over bytes that end at the edge of readable memory: texts that end on the
// last byte, that would run past it, that meet a zero in any lane of a block of positions,
// and periodic texts whose near misses send the scan past whole blocks.
TEST(Find_before_zero, ReadsNothingOutsideItsBytesAndAgreesFromEveryStart)
{
    std::string aab21;
    for (int k = 0; k < 21; ++k)
        aab21 += "aab";
    // The lengths run from 1 to 70, with 32 and 64 among them. The one built from 21 times aab has
    // 64 letters, the one cut from it 34. Several repeat with a short period, so a candidate can
    // agree for a long way and then fail near its end.
    const std::vector<std::string> texts = {"b",
                                            "ab",
                                            "ba",
                                            "aab",
                                            "abab",
                                            "aabaab",
                                            std::string(17, 'a'),
                                            std::string(31, 'a') + "b",
                                            aab21 + "a",
                                            aab21.substr(0, 33) + "a",
                                            "abaaba",
                                            std::string(70, 'a'),
                                            std::string(31, 'a') + "b" + std::string(31, 'a') + "b"};
    std::mt19937 generator(7);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator); };
    // Sizes lie on and next to 16, 32, 64, 128 and 512, with some in between, so that the end of
    // the bytes falls at many places relative to a block of positions.
    const std::vector<std::size_t> sizes = {0,  1,   2,   15,  16,  17,  31,  32,  33,  63,  64,  65,
                                            66, 127, 128, 129, 200, 333, 511, 512, 513, 700, 1030};
    for (const std::size_t size : sizes) {
        for (int variant = 0; variant < 5; ++variant) {
            // 0: (aab)* broken here and there; 1: a's with a few b; 2: random a and b;
            // 3: like 0 with a zero somewhere; 4: c's that no text matches, with a zero
            // somewhere (a planted text lies past it, so the zero must stop the skips).
            std::string bytes(size, 'a');
            for (std::size_t k = 0; k < size; ++k)
                bytes[k] = variant == 1   ? (below(9) == 0 ? 'b' : 'a')
                           : variant == 2 ? "ab"[below(2)]
                           : variant == 4 ? 'c'
                                          : "aab"[k % 3];
            // About one letter in forty is set to a, which breaks the period only where a b stood;
            // sizes below 40 get no break.
            if (variant == 0 || variant == 3)
                for (std::size_t k = 0; k < size / 40; ++k)
                    bytes[below(size)] = 'a';
            if ((variant == 3 || variant == 4) && size > 0)
                bytes[below(size)] = '\0';
            const Fenced_bytes fenced(bytes);
            ASSERT_NE(fenced.Data(), nullptr);
            for (const std::string& text : texts) {
                // Also with the text planted so that it ends on the last byte.
                for (const bool planted : {false, true}) {
                    // A copy, so the planted text does not stay in the bytes for the next one.
                    std::string held = bytes;
                    // A text longer than the bytes is not planted, and the bytes are then searched
                    // as they are.
                    if (planted && text.size() <= size)
                        held.replace(size - text.size(), text.size(), text);
                    const Fenced_bytes bytes_held(held);
                    ASSERT_NE(bytes_held.Data(), nullptr);
                    // The start runs up to and including the size, where just the terminator is
                    // left and nothing can be found.
                    for (std::size_t start = 0; start <= size; ++start) {
                        SCOPED_TRACE(testing::Message() << "size " << size << ", variant " << variant << ", text '"
                                                        << text << "', planted " << planted << ", start " << start);
                        const std::optional<std::size_t> expected = Reference_scan(held, start, text);
                        // Told nothing, all the bytes before the first zero, or half of them.
                        const std::size_t first_zero = std::min(held.find('\0', start), size);
                        // told is the caller's word that the bytes from start up to it hold no
                        // zero, so none of the three may go past first_zero. With start 10 and the
                        // first zero at 30 they are 10, 30 and 20, and the answer must be the same
                        // for all.
                        for (const std::size_t told : {start, first_zero, start + (first_zero - start) / 2}) {
                            const Scan_answer answer = Find_before_zero(bytes_held.Data(), size, start, text, told);
                            ASSERT_EQ(answer.found, expected) << "told " << told;
                            // The scan may add to what it was told but not take away from it, and
                            // must not claim the zero itself; otherwise a later search handed this
                            // value would run past the first zero.
                            ASSERT_GE(answer.zero_free_to, told);
                            ASSERT_LE(answer.zero_free_to, first_zero) << "told " << told;
                        }
                    }
                }
            }
        }
    }
}

// Near misses of a periodic text whose breaks send the scan on to a zero or to the end.
TEST(Find_before_zero, PeriodicNearMissesNextToTheEnd)
{
    // The unit is 60 letters: 19 times aab and then aaa, so the period breaks at index 59 where a
    // b was due. The text needs 64 letters without a break, so it does not occur until it is
    // planted.
    std::string unit;
    for (int k = 0; k < 19; ++k)
        unit += "aab";
    unit += "aaa";
    std::string text;
    for (int k = 0; k < 21; ++k)
        text += "aab";
    text += "a";
    std::string bytes;
    // Seventeen units make 1020 letters, cut to 1000 for each case below.
    while (bytes.size() < 1000)
        bytes += unit;
    struct Case {
        const char* name;
        std::size_t zero_at;  // none when past the bytes
        std::size_t match_at;
    };
    const std::size_t none = std::string::npos;
    // Breaks fall at 59, 119, 179 and so on. Hence 120 is right after one, and so is 360. The
    // match at 936 covers the last 64 bytes, and the zero at 700 falls inside the match from 660
    // to 723.
    const std::vector<Case> cases = {
        {"no match at all", none, none},
        {"a zero right after a break", 120, none},
        {"a zero just before a match", 600, 601},
        {"a match right after a break", none, 360},
        {"a match ending on the last byte", none, 1000 - 64},
        {"a match cut by the zero", 700, 660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string held = bytes.substr(0, 1000);
        // The match goes in before the zero, since the other way round it would write over the
        // zero meant to cut it.
        if (c.match_at != none)
            held.replace(c.match_at, text.size(), text);
        if (c.zero_at != none)
            held[c.zero_at] = '\0';
        const Fenced_bytes fenced(held);
        ASSERT_NE(fenced.Data(), nullptr);
        // Starting at 59 begins on a break, and 121 lies just past the zero at 120 in the case
        // that has one, so the scan from there must go on.
        for (const std::size_t start :
             {std::size_t{0}, std::size_t{1}, std::size_t{59}, std::size_t{121}, std::size_t{500}})
            EXPECT_EQ(Find_before_zero(fenced.Data(), held.size(), start, text).found,
                      Reference_scan(held, start, text))
                << "start " << start;
    }
}

// Near misses that make the scan hand over to its fallback after a few hundred bytes: a
// match planted at each of those places, so one lands where the handover happens.
TEST(Find_before_zero, MatchesAroundTheHandoverToTheFallback)
{
    struct Case {
        const char* name;
        std::string unit;
        std::string text;
    };
    // In the first unit both bc pairs of the text are present but an x stands where each a should
    // be. In the second a candidate agrees for nine letters, ababababa, and fails on the tenth.
    const std::vector<Case> cases = {
        {"runs just long enough, each comparison failing", "xbcxbcy", "abcabc"},
        {"candidates failing after many equal bytes", "ab", "ababababaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        while (bytes.size() < 4000)
            bytes += c.unit;
        // Moving the text one byte at a time over 1500 places covers the handover without the test
        // having to know exactly where it happens. The replacement has the same length, so the
        // size stays the same.
        for (std::size_t at = 0; at < 1500; ++at) {
            std::string held = bytes;
            held.replace(at, c.text.size(), c.text);
            const Fenced_bytes fenced(held);
            ASSERT_NE(fenced.Data(), nullptr);
            // ASSERT ends the test at the first wrong place rather than reporting up to 1500 of
            // them. The expected answer is scanned for, not taken to be the planted place.
            ASSERT_EQ(Find_before_zero(fenced.Data(), held.size(), 0, c.text).found, Reference_scan(held, 0, c.text))
                << "at " << at;
        }
    }
}

}  // namespace
