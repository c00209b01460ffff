#include "document/Byte_buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <new>
#include <utility>

Byte_buffer::Byte_buffer(std::size_t size)
{
    if (size == 0)
        size = 1;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // Huge pages make filling and scanning a big file many times faster; where the
    // system has none, ordinary pages do.
    (void)madvise(memory, size, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
}

Byte_buffer::Byte_buffer(Byte_buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

Byte_buffer& Byte_buffer::operator=(Byte_buffer&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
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

void Byte_buffer::Populate()
{
#ifdef MADV_POPULATE_WRITE
    if (data_ && madvise(data_, size_, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
        throw std::bad_alloc();
#endif
}
