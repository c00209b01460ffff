#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/Byte_buffer.h"

// The document's bytes (the file's, then a terminating zero) and how far from their start
// they are known to hold no zero, so that a search passes over those as fast as memory goes.
//
// Invariant: the bytes [0, Zero_free_before()) hold no zero. It is kept here and nowhere
// else: the bytes come in whole from whoever read them, with how far that reader saw no zero;
// from then on only Store writes them, and it lowers the value to a zero it writes below it;
// only Find raises it, to what its scan saw. Moves, never copies; a new or moved-from one
// holds nothing and knows nothing (0).
class Document_bytes {
public:
    Document_bytes() noexcept = default;
    // Bytes just read, of which the reader saw that [0, zero_free_before) hold no zero (0
    // when it did not look).
    explicit Document_bytes(Byte_buffer bytes, std::size_t zero_free_before = 0) noexcept;
    Document_bytes(Document_bytes&& other) noexcept;
    Document_bytes& operator=(Document_bytes&& other) noexcept;
    Document_bytes(const Document_bytes&) = delete;
    Document_bytes& operator=(const Document_bytes&) = delete;
    ~Document_bytes() = default;

    const std::uint8_t* Data() const noexcept { return bytes_.Data(); }
    std::size_t Size() const noexcept { return bytes_.Size(); }
    bool Empty() const noexcept { return bytes_.Empty(); }
    Pages Kind() const noexcept { return bytes_.Kind(); }

    std::size_t Zero_free_before() const noexcept { return zero_free_before_; }

    // Writes `value` at `at` (at < Size()).
    void Store(std::size_t at, std::uint8_t value) noexcept;

    // The first occurrence of `text` at or after `start` before the first zero from there on,
    // the bytes ending at the zero at `terminator` (Find_before_zero). The scan is told what
    // is known; what it saw adds to that when it started among the known bytes.
    std::optional<std::size_t> Find(std::size_t terminator, std::size_t start, std::string_view text);

private:
    Byte_buffer bytes_;
    std::size_t zero_free_before_ = 0;
};
