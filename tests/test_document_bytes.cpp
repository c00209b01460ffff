#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Held_document.h"
#include "Recording_box.h"
#include "Temp_folder.h"
#include "document/Document_bytes.h"
#include "document/TDump_document.h"

namespace {

std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

// One thing done to a document, and how far from their start its bytes are known to hold no
// zero afterwards.
struct Step {
    enum class Kind { Load, Hold, Store, First, Next_from, Move, Reset } kind;
    std::string bytes = {};  // Load, Hold: the file's bytes; First, Next_from: the text
    std::int64_t at = 0;     // Store: where; Next_from: the Search_resume searched from
    char value = 0;          // Store
    std::size_t known = 0;
};

// A load of a file holding these bytes, read through the fill.
Step Load(std::string bytes, std::size_t known)
{
    return {.kind = Step::Kind::Load, .bytes = std::move(bytes), .known = known};
}
// The bytes as a load that does not look for a zero leaves them (a file read to its end).
Step Held(std::string bytes, std::size_t known)
{
    return {.kind = Step::Kind::Hold, .bytes = std::move(bytes), .known = known};
}
Step Store(std::int64_t at, char value, std::size_t known)
{
    return {.kind = Step::Kind::Store, .at = at, .value = value, .known = known};
}
Step First(std::string text, std::size_t known)
{
    return {.kind = Step::Kind::First, .bytes = std::move(text), .known = known};
}
Step Next_from(std::int64_t resume, std::string text, std::size_t known)
{
    return {.kind = Step::Kind::Next_from, .bytes = std::move(text), .at = resume, .known = known};
}
// The document moved into another, which then takes its place.
Step Moved(std::size_t known)
{
    return {.kind = Step::Kind::Move, .known = known};
}
// What the window does when it comes up: the document holds no bytes.
Step Reset(std::size_t known)
{
    return {.kind = Step::Kind::Reset, .known = known};
}

void Take(TDump_document& document, const Step& step, const Temp_folder& folder)
{
    switch (step.kind) {
    case Step::Kind::Load: {
        Recording_box boxes;
        ASSERT_TRUE(document.Load_file(folder.Write("file.bin", step.bytes), boxes));
        break;
    }
    case Step::Kind::Hold:
        Hold(document, step.bytes);
        break;
    case Step::Kind::Store:
        document.Replace_byte(step.at, static_cast<std::uint8_t>(step.value));
        break;
    case Step::Kind::First:
        document.Find_first(step.bytes);
        break;
    case Step::Kind::Next_from:
        document.Search_resume = step.at;
        document.Find_next(step.bytes);
        break;
    case Step::Kind::Move: {
        TDump_document moved(std::move(document));
        EXPECT_TRUE(document.File_buffer.Empty());
        EXPECT_EQ(document.File_buffer.Zero_free_before(), 0u) << "the document moved from";
        document = std::move(moved);
        EXPECT_EQ(moved.File_buffer.Zero_free_before(), 0u) << "the document moved back from";
        break;
    }
    case Step::Kind::Reset:
        document.File_buffer = Document_bytes();
        break;
    }
}

// After every load, edit, search, move and reset, the bytes known to hold no zero hold none,
// and they are as many as the table says: a load knows the bytes before the file's first
// zero; a zero written lowers it to where it was written, a byte written over a zero raises
// nothing; a search adds what it saw when it started among the known bytes (to the end of its
// match, or to the zero that ended it), and nothing when it started beyond them.
TEST(Document_bytes, WhatIsKnownToHoldNoZeroHoldsNoneAfterEveryStep)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a load tells where the file's first zero lies, and edits lower it",
         {Load(Bytes("abc\0def", 7), 3), Store(5, '\0', 3), Store(1, '\0', 1), Store(1, 'b', 1), First("q", 3),
          Store(3, 'x', 3), First("q", 5)}},
        {"a file without a zero is known up to its terminator",
         {Load("abcdef", 6), Store(5, '\0', 5), Store(0, '\0', 0), Store(0, 'a', 0), First("f", 5)}},
        {"the first byte a zero", {Load(Bytes("\0ab", 3), 0), First("a", 0), Store(0, 'z', 0), First("b", 3)}},
        {"an empty file", {Load("", 0), First("a", 0), First("", 0)}},
        {"a load that did not look knows nothing, and each search adds what it saw",
         {Held(Bytes("abcabc\0x", 8), 0), Next_from(4, "c", 0), First("bc", 3), Next_from(2, "bc", 6),
          Next_from(5, "bc", 6), First("x", 6)}},
        {"a search that starts past the known bytes adds nothing",
         {Held(Bytes("abcd\0ef", 7), 0), Next_from(2, "c", 0), Next_from(5, "e", 0), First("", 0), First("d", 4)}},
        {"a move takes what is known along", {Load("abc", 3), Moved(3), Store(1, '\0', 1), Moved(1)}},
        {"a reset knows nothing, and the next load knows its own file",
         {Load("abc", 3), Reset(0), Load(Bytes("x\0", 2), 1), Reset(0), Held("abc", 0)}},
    };
    Temp_folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDump_document document;
        int number = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++number);
            Take(document, step, folder);
            const std::size_t known = document.File_buffer.Zero_free_before();
            EXPECT_EQ(known, step.known);
            if (known > 0) {
                ASSERT_LE(known, static_cast<std::size_t>(document.File_size));
                EXPECT_EQ(std::memchr(document.Bytes(), 0, known), nullptr) << "a zero among the known bytes";
            }
        }
    }
}

}  // namespace
