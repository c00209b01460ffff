/*
 * Pairs a byte buffer with a count of leading bytes known to be nonzero, which writes can shorten
 * and searches, given it as a head start, can lengthen.
 */
#include "document/Document_bytes.h"

#include <algorithm>
#include <utility>

#include "document/scan/Find_before_zero.h"

// bytes_ is declared before the count, so its Size() is already valid for the cap.
Document_bytes::Document_bytes(Byte_buffer bytes, std::size_t zero_free_before) noexcept
    : bytes_(std::move(bytes)), zero_free_before_(std::min(zero_free_before, bytes_.Size()))
{
}

Document_bytes::Document_bytes(Document_bytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), zero_free_before_(std::exchange(other.zero_free_before_, 0))
{
}

Document_bytes& Document_bytes::operator=(Document_bytes&& other) noexcept
{
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        zero_free_before_ = std::exchange(other.zero_free_before_, 0);
    }
    return *this;
}

void Document_bytes::Store(std::size_t at, std::uint8_t value) noexcept
{
    bytes_.Data()[at] = value;
    if (value == 0)
        zero_free_before_ = std::min(zero_free_before_, at);
}

std::optional<std::size_t> Document_bytes::Find(std::size_t terminator, std::size_t start, std::string_view text)
{
    const Scan_answer answer = Find_before_zero(bytes_.Data(), terminator, start, text, zero_free_before_);
    // With 100 bytes known, a scan from 150 says nothing of bytes 100 to 149, so the count stays;
    // one from 80 may raise it.
    if (start <= zero_free_before_)
        zero_free_before_ = std::max(zero_free_before_, std::min(answer.zero_free_to, bytes_.Size()));
    return answer.found;
}
