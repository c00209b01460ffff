#pragma once

#include <cstddef>
#include <cstdint>

// Owns an anonymous memory block (mmap) with transparent huge pages requested, which fills
// and scans far faster than ordinary 4 KiB pages for big files. Fresh memory reads as zeros.
// Moves, never copies; munmap on release. An empty buffer holds nothing (Data() is null).
class Byte_buffer {
public:
    Byte_buffer() noexcept = default;
    // Throws std::bad_alloc when the system gives no memory.
    explicit Byte_buffer(std::size_t size);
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

private:
    void Release() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
