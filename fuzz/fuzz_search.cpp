// Find_first and chains of Find_next on a document against a plain reference of the search
// loops: scan while the byte is not zero, compare the text byte by byte, start over once.
// Both must give the same matches and leave the same Search_resume, whatever the bytes
// (zeros included), the text, the edits in between and where the previous search stopped.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Held_document.h"
#include "document/TDump_document.h"

namespace {

using Position = std::optional<std::int64_t>;

// The bytes as a zero-terminated text, searched the plain way.
struct Reference {
    std::vector<std::uint8_t> buffer;  // the file's bytes and the terminator, or none
    Position resume;

    bool Match_at(std::int64_t p, const std::string& text) const
    {
        if (text.find('\0') != std::string::npos)
            return false;
        for (std::size_t k = 0; k < text.size(); ++k)
            if (static_cast<std::uint8_t>(text[k]) != buffer[static_cast<std::size_t>(p) + k])
                return false;
        return true;
    }
    Position Scan(std::int64_t p, const std::string& text)
    {
        for (; buffer[static_cast<std::size_t>(p)] != 0; ++p)
            if (Match_at(p, text)) {
                resume = p + 1;
                return p;
            }
        return std::nullopt;
    }
    std::int64_t First_zero() const
    {
        std::int64_t p = 0;
        while (buffer[static_cast<std::size_t>(p)] != 0)
            ++p;
        return p;
    }
    Position Find_first(const std::string& text)
    {
        if (buffer.empty())
            return std::nullopt;
        return Scan(0, text);
    }
    Position Find_next(const std::string& text)
    {
        if (buffer.empty())
            return std::nullopt;
        if (const Position found = Scan(resume ? *resume : First_zero(), text))
            return found;
        resume = 0;
        return Scan(0, text);
    }
};

[[noreturn]] void Fail(const char* what, int step, Position expected, Position got)
{
    std::fprintf(stderr, "%s differs at step %d: expected %lld, got %lld (-1 is none)\n", what, step,
                 static_cast<long long>(expected.value_or(-1)), static_cast<long long>(got.value_or(-1)));
    std::abort();
}

// Sizes at which a scan working through blocks changes block; the interesting bytes are
// put just before or across them.
constexpr std::size_t Block_edges[] = {16, 32, 64, 4096, 65536, 131072};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);

    // A few letters make matches and near misses common; 0 stands for the whole byte range.
    const int letters = input.ConsumeIntegralInRange(0, 4);
    const std::uint8_t zero_share = input.ConsumeIntegral<std::uint8_t>();
    auto next_byte = [&] {
        const std::uint8_t raw = input.ConsumeIntegral<std::uint8_t>();
        if (raw < zero_share / 8)
            return std::uint8_t{0};
        return letters == 0 ? raw : static_cast<std::uint8_t>('a' + raw % letters);
    };

    const bool has_buffer = input.ConsumeIntegralInRange(0, 15) != 0;
    std::vector<std::uint8_t> bytes;
    if (input.ConsumeBool()) {
        // A long run of one letter before the fuzzed bytes, ending near a block edge.
        const std::size_t edge = Block_edges[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Block_edges) - 1)];
        const std::size_t back = input.ConsumeIntegralInRange<std::size_t>(0, 40);
        bytes.assign(edge > back ? edge - back : 0, static_cast<std::uint8_t>(letters == 0 ? 'a' : 'a' + letters - 1));
    }
    const std::size_t fuzzed = input.ConsumeIntegralInRange<std::size_t>(0, 600);
    for (std::size_t k = 0; k < fuzzed && input.remaining_bytes() > 0; ++k)
        bytes.push_back(next_byte());
    if (input.ConsumeBool()) {
        // End the buffer on a page boundary, so that a read past the terminator has a
        // chance to leave the mapping.
        const std::size_t page = 4096;
        bytes.resize((bytes.size() + 1 + page - 1) / page * page - 1, static_cast<std::uint8_t>('a'));
    }

    const std::size_t text_size = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    std::string text;
    for (std::size_t k = 0; k < text_size; ++k)
        text += static_cast<char>(next_byte());

    TDump_document document;
    Reference reference;
    if (has_buffer) {
        Hold(document, std::string(bytes.begin(), bytes.end()));
        reference.buffer = bytes;
        reference.buffer.push_back(0);
    }
    const std::int64_t file_size = document.File_size;

    int step = 0;
    while (input.remaining_bytes() > 0 && step < 64) {
        ++step;
        switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            const Position expected = reference.Find_first(text);
            const Position got = document.Find_first(text);
            if (got != expected)
                Fail("Find_first", step, expected, got);
            break;
        }
        case 1:
        case 2:
        case 3: {
            const Position expected = reference.Find_next(text);
            const Position got = document.Find_next(text);
            if (got != expected)
                Fail("Find_next", step, expected, got);
            break;
        }
        case 4:
        case 5: {
            // An edit between searches, near where the last one stopped or anywhere.
            if (file_size == 0)
                break;
            std::int64_t at = input.ConsumeIntegralInRange<std::int64_t>(0, file_size - 1);
            if (reference.resume && input.ConsumeBool())
                at = std::min(file_size - 1, *reference.resume + input.ConsumeIntegralInRange<std::int64_t>(-2, 2));
            at = std::max<std::int64_t>(at, 0);
            const std::uint8_t value = next_byte();
            document.Replace_byte(at, value);
            if (!reference.buffer.empty())
                reference.buffer[static_cast<std::size_t>(at)] = value;
            break;
        }
        case 6: {
            // Any place a previous search may have left: none, or 0 ... File_size.
            const Position resume = input.ConsumeBool()
                                        ? Position{}
                                        : Position{input.ConsumeIntegralInRange<std::int64_t>(0, file_size)};
            document.Search_resume = resume;
            reference.resume = resume;
            break;
        }
        case 7: {
            // A new text for the rest of the chain.
            const std::size_t new_size = input.ConsumeIntegralInRange<std::size_t>(0, 12);
            text.clear();
            for (std::size_t k = 0; k < new_size; ++k)
                text += static_cast<char>(next_byte());
            break;
        }
        }
        if (document.Search_resume != reference.resume)
            Fail("Search_resume", step, reference.resume, document.Search_resume);
    }
    return 0;
}
