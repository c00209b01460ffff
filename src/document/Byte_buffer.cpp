#include "document/Byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

Byte_buffer::Byte_buffer(std::size_t size, Pages pages) : pages_(pages)
{
    if (size == 0)
        size = 1;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // Said either way, so that a system that gives huge pages to all memory unasked fills
    // with ordinary ones too. Where the system has no huge pages, the advice fails and
    // ordinary pages do.
    (void)madvise(memory, size, pages == Pages::Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
}

Byte_buffer::Byte_buffer(Byte_buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), pages_(other.pages_)
{
}

Byte_buffer& Byte_buffer::operator=(Byte_buffer&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        pages_ = other.pages_;
    }
    return *this;
}

Byte_buffer::~Byte_buffer()
{
    Release();
}

void Byte_buffer::Release() noexcept
{
    if (data_)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool Byte_buffer::Populate([[maybe_unused]] std::size_t from, [[maybe_unused]] std::size_t count) noexcept
{
#ifdef MADV_POPULATE_WRITE
    if (count == 0)
        return true;
    // madvise wants a page-aligned start; the bytes of that page before `from` are ours too.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data_ + from);
    const std::uintptr_t aligned = start & ~std::uintptr_t{page - 1};
    if (::madvise(reinterpret_cast<void*>(aligned), count + (start - aligned), MADV_POPULATE_WRITE) != 0)
        return errno != ENOMEM;
#endif
    return true;
}

void Byte_buffer::Advise(std::size_t from, std::size_t count, bool huge) noexcept
{
    if (!data_ || count == 0)
        return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data_ + from);
    const std::uintptr_t aligned = start & ~std::uintptr_t{page - 1};
    (void)::madvise(reinterpret_cast<void*>(aligned), count + (start - aligned),
                    huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

void Byte_buffer::Filled() noexcept
{
    if (data_ && (pages_ == Pages::Huge_once_filled || pages_ == Pages::Measured))
        (void)madvise(data_, size_, MADV_HUGEPAGE);
}
