// Find_first and chains of Find_next on a document against a plain reference of the search
// loops: scan while the byte is not zero, compare the text byte by byte, start over once.
// Both must give the same matches and leave the same Search_resume, whatever the bytes
// (zeros included), the text, the edits in between and where the previous search stopped;
// and after every step, the bytes the document knows to hold no zero must hold none.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Held_document.h"
#include "document/TDump_document.h"

namespace {

using Position = std::optional<std::int64_t>;

// The referee is not under test: it carries no coverage instrumentation, so that the fuzzer
// neither spends its time counting the referee's comparisons nor keeps inputs that are new
// only to it.
#define REFEREE __attribute__((no_sanitize("coverage"), noinline))

// The bytes as a zero-terminated text, searched the plain way: from where the search
// starts to the first zero, the first place where the text's bytes are found one by one.
// The bytes are also kept as runs of one value, so that a search walks a long run of one
// letter in one step: of the places in a run, those whose text would lie wholly inside it
// match exactly when the text is that letter repeated; only the last few, whose text would
// reach past the run, are compared byte by byte.
struct Reference {
    std::vector<std::uint8_t> buffer;           // the file's bytes and the terminator, or none
    std::map<std::int64_t, std::uint8_t> runs;  // where each run of one value starts, and the value
    Position resume;

    REFEREE void Append(std::size_t count, std::uint8_t value)
    {
        if (count == 0)
            return;
        if (runs.empty() || std::prev(runs.end())->second != value)
            runs.emplace_hint(runs.end(), static_cast<std::int64_t>(buffer.size()), value);
        buffer.insert(buffer.end(), count, value);
    }
    REFEREE std::int64_t Run_end(std::map<std::int64_t, std::uint8_t>::const_iterator run) const
    {
        const auto next = std::next(run);
        return next == runs.end() ? static_cast<std::int64_t>(buffer.size()) : next->first;
    }
    // Run boundaries at `at` and at + 1, a run of the new value between, merged with its
    // neighbours when they hold the same value.
    REFEREE void Replace(std::int64_t at, std::uint8_t value)
    {
        buffer[static_cast<std::size_t>(at)] = value;
        for (const std::int64_t edge : {at, at + 1}) {
            const auto run = std::prev(runs.upper_bound(edge));
            if (run->first != edge)
                runs.emplace_hint(std::next(run), edge, run->second);
        }
        runs[at] = value;
        for (const std::int64_t edge : {at + 1, at}) {
            const auto run = runs.find(edge);
            if (run != runs.begin() && run != runs.end() && std::prev(run)->second == run->second)
                runs.erase(run);
        }
    }
    REFEREE bool Match_at(std::int64_t p, const std::string& text) const
    {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (static_cast<std::uint8_t>(text[k]) != buffer[static_cast<std::size_t>(p) + k])
                return false;
        return true;
    }
    REFEREE Position Scan(std::int64_t p, const std::string& text)
    {
        if (text.find('\0') != std::string::npos)
            return std::nullopt;  // a zero ends the scan; it is never part of a match
        const auto size = static_cast<std::int64_t>(text.size());
        // The one value the text repeats (an empty text repeats any), or none.
        bool repeats_one = true;
        for (const char c : text)
            repeats_one = repeats_one && c == text[0];
        for (auto run = std::prev(runs.upper_bound(p)); run != runs.end(); ++run) {
            const std::uint8_t value = run->second;
            if (value == 0)
                return std::nullopt;
            const std::int64_t from = std::max(run->first, p), end = Run_end(run);
            const bool repeated = repeats_one && (text.empty() || static_cast<std::uint8_t>(text[0]) == value);
            if (from + size <= end && repeated) {
                resume = from + 1;
                return from;
            }
            for (std::int64_t q = std::max(from, end - size + 1); q < end; ++q)
                if (Match_at(q, text)) {
                    resume = q + 1;
                    return q;
                }
        }
        return std::nullopt;
    }
    REFEREE std::int64_t First_zero() const
    {
        for (const auto& [start, value] : runs)
            if (value == 0)
                return start;
        return static_cast<std::int64_t>(buffer.size()) - 1;
    }
    REFEREE Position Find_first(const std::string& text)
    {
        if (buffer.empty())
            return std::nullopt;
        return Scan(0, text);
    }
    REFEREE Position Find_next(const std::string& text)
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
    Reference reference;
    if (input.ConsumeBool()) {
        // A long run of one letter before the fuzzed bytes, ending near a block edge.
        const std::size_t edge = Block_edges[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Block_edges) - 1)];
        const std::size_t back = input.ConsumeIntegralInRange<std::size_t>(0, 40);
        reference.Append(edge > back ? edge - back : 0,
                         static_cast<std::uint8_t>(letters == 0 ? 'a' : 'a' + letters - 1));
    }
    const std::size_t fuzzed = input.ConsumeIntegralInRange<std::size_t>(0, 600);
    for (std::size_t k = 0; k < fuzzed && input.remaining_bytes() > 0; ++k)
        reference.Append(1, next_byte());
    if (input.ConsumeBool()) {
        // End the buffer on a page boundary, so that a read past the terminator has a
        // chance to leave the mapping.
        const std::size_t page = 4096, size = reference.buffer.size();
        reference.Append((size + 1 + page - 1) / page * page - 1 - size, static_cast<std::uint8_t>('a'));
    }

    const std::size_t text_size = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    std::string text;
    for (std::size_t k = 0; k < text_size; ++k)
        text += static_cast<char>(next_byte());

    // Held as a load that did not look for a zero leaves it, or as the fill does, which tells
    // where the first zero lies: decided by a bit of zero_share that the share leaves unused,
    // so that every input decodes as before.
    const bool told_first_zero = (zero_share & 1) != 0;
    TDump_document document;
    if (has_buffer) {
        const std::string_view bytes(reinterpret_cast<const char*>(reference.buffer.data()), reference.buffer.size());
        Hold(document, bytes, told_first_zero ? std::min(bytes.find('\0'), bytes.size()) : 0);
        reference.Append(1, 0);  // the terminator
    } else {
        reference = Reference{};
    }
    const std::int64_t file_size = document.File_size;

    // What the document knows to hold no zero holds none, from the start and after any step.
    const auto check_known = [&](int step) {
        const auto known = static_cast<std::int64_t>(document.File_buffer.Zero_free_before());
        if (has_buffer && known > reference.First_zero())
            Fail("Zero_free_before (at most the first zero)", step, reference.First_zero(), known);
    };
    int step = 0;
    check_known(step);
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
            reference.Replace(at, value);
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
        check_known(step);
    }
    return 0;
}
