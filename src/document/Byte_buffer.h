#pragma once

#include <cstddef>
#include <cstdint>

// Which pages back a buffer. Huge pages scan faster, but what a fresh one costs to back
// depends on the host: on one that takes freed memory back in the large blocks they need, a
// huge page costs more than the same bytes in ordinary pages; on one that shadows the
// guest's page tables, every first touch of an ordinary page is dear and huge pages fill
// faster (docs/performance.md, "Open", has the figures). So a document's big buffer is
// Measured: the fill reads its first pieces both ways and fills the rest the cheaper way
// (Fill_from_file), and it is then Huge or Huge_once_filled. A Huge_once_filled buffer is
// filled on ordinary pages and asks for huge pages once its bytes are in: the kernel
// (khugepaged) gathers them later, in the background, at no cost to the Open. A Measured
// buffer that the fill does not measure (a small one) behaves as Huge_once_filled.
// Ordinary and Huge keep one size throughout: what the others are measured against.
enum class Pages { Measured, Huge_once_filled, Ordinary, Huge };

// Owns an anonymous memory block (mmap). Fresh memory reads as zeros. Moves, never copies;
// munmap on release. An empty buffer holds nothing (Data() is null). Its holder writes it
// freely: the load and the fill do, before the bytes become a document's (Document_bytes).
class Byte_buffer {
public:
    Byte_buffer() noexcept = default;
    // Throws std::bad_alloc when the system gives no memory.
    explicit Byte_buffer(std::size_t size, Pages pages = Pages::Measured);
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
    [[nodiscard]] bool Populate(std::size_t from, std::size_t count) noexcept;

    // Asks for huge pages (or against them) over the pages that hold bytes [from, from +
    // count), before they are backed. Where the system has none, nothing changes.
    void Advise(std::size_t from, std::size_t count, bool huge) noexcept;

    // The kind of pages the buffer is filled with from now on (the fill's measured choice).
    void Settle(Pages pages) noexcept { pages_ = pages; }
    Pages Kind() const noexcept { return pages_; }

    // The bytes are in: a Huge_once_filled (or unmeasured Measured) buffer asks for huge
    // pages now. Where the system has none, nothing changes.
    void Filled() noexcept;

private:
    void Release() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Pages pages_ = Pages::Measured;
};
