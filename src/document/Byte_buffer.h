#pragma once

#include <cstddef>
#include <cstdint>

// Which pages back a buffer. Huge pages scan faster and fill faster once the host backs the
// memory, but on a host that takes freed memory back in the large blocks they need, a fresh
// huge page costs several times what the same bytes in ordinary pages do (1 GiB on a
// first Open: 1.3 to 1.8 s against 0.27 s). So a document's buffer is filled on ordinary
// pages and asks for huge pages once its bytes are in: the kernel (khugepaged) gathers them
// later, in the background, at no cost to the Open. The two others are the ways it is
// measured against.
enum class Pages { Huge_once_filled, Ordinary, Huge };

// Owns an anonymous memory block (mmap). Fresh memory reads as zeros. Moves, never copies;
// munmap on release. An empty buffer holds nothing (Data() is null).
class Byte_buffer {
public:
    Byte_buffer() noexcept = default;
    // Throws std::bad_alloc when the system gives no memory.
    explicit Byte_buffer(std::size_t size, Pages pages = Pages::Huge_once_filled);
    Byte_buffer(Byte_buffer&& other) noexcept;
    Byte_buffer& operator=(Byte_buffer&& other) noexcept;
    Byte_buffer(const Byte_buffer&) = delete;
    Byte_buffer& operator=(const Byte_buffer&) = delete;
    ~Byte_buffer();

    std::uint8_t* Data() noexcept { return data_; }
    const std::uint8_t* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return data_ == nullptr; }

    // Backs bytes [from, from + count) with memory now instead of page by page at first
    // touch: a big read into them then runs without a fault per page. False when the system
    // says it has not the memory; where it cannot populate ahead, nothing happens (true).
    // Bytes already written stay.
    bool Populate(std::size_t from, std::size_t count) noexcept;

    // The bytes are in: a Huge_once_filled buffer asks for huge pages now. Where the system
    // has none, nothing changes.
    void Filled() noexcept;

private:
    void Release() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Pages pages_ = Pages::Huge_once_filled;
};
