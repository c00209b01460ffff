#include "document/Byte_buffer.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Shares start on huge-page boundaries, so that no two threads fault the same huge page.
constexpr std::uintptr_t Huge_page = std::uintptr_t{2} << 20;

// Below this much per thread, making the thread costs about what it saves.
constexpr std::size_t Smallest_share = std::size_t{16} << 20;

// More threads than this only queue up behind the memory the kernel hands out.
constexpr unsigned Most_threads = 8;

// The cores this process may run on (a CPU mask or a container can give it fewer than the
// machine has).
unsigned Usable_cores() noexcept
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

// 0, or the errno of a failed populate. The start must lie on a page boundary.
int Populate_range([[maybe_unused]] std::uint8_t* begin, [[maybe_unused]] std::size_t size) noexcept
{
#ifdef MADV_POPULATE_WRITE
    if (size > 0 && madvise(begin, size, MADV_POPULATE_WRITE) != 0)
        return errno;
#endif
    return 0;
}

}  // namespace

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
    Populate(std::min(Usable_cores(), Most_threads));
}

void Byte_buffer::Populate(unsigned threads)
{
    if (!data_)
        return;
    const std::size_t shares = std::clamp<std::size_t>(size_ / Smallest_share, 1, std::max(threads, 1u));
    // Share k runs from bound(k) to bound(k + 1); the bounds between shares lie on huge-page
    // boundaries.
    const auto bound = [&](std::size_t k) -> std::uint8_t* {
        if (k == 0)
            return data_;
        if (k == shares)
            return data_ + size_;
        const auto start = reinterpret_cast<std::uintptr_t>(data_);
        const std::uintptr_t at = (start + size_ / shares * k) & ~(Huge_page - 1);
        return data_ + (std::max(at, start) - start);
    };
    std::vector<int> errors(shares, 0);
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(shares - 1);
        std::size_t next = 1;
        for (; next < shares; ++next) {
            try {
                helpers.emplace_back([&errors, &bound, next] {
                    errors[next] = Populate_range(bound(next), static_cast<std::size_t>(bound(next + 1) - bound(next)));
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        errors[0] = Populate_range(data_, static_cast<std::size_t>(bound(1) - data_));
        // The shares no thread could be made for.
        if (next < shares)
            errors[next] = Populate_range(bound(next), static_cast<std::size_t>(data_ + size_ - bound(next)));
    }  // the helpers are joined here
    if (std::find(errors.begin(), errors.end(), ENOMEM) != errors.end())
        throw std::bad_alloc();
}
