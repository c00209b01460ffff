#include "document/file/Fill_from_file.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "document/file/File_io.h"

namespace {

// Pieces start on multiples of this in memory: whole huge pages, so that no two threads
// fault the same one, and few enough pieces that taking one costs nothing.
constexpr std::uintptr_t Piece = std::uintptr_t{4} << 20;

// Below this much per thread, making the thread costs about what it saves.
constexpr std::size_t Smallest_share = std::size_t{16} << 20;

// More threads than this only queue up behind the memory the system hands out.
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

// The pieces of one fill, handed out in order to whichever thread asks.
class Pieces {
public:
    Pieces(Byte_buffer& buffer, int fd, std::size_t length)
        : buffer_(buffer),
          fd_(fd),
          length_(length),
          first_(reinterpret_cast<std::uintptr_t>(buffer.Data()) & ~(Piece - 1)),
          count_((reinterpret_cast<std::uintptr_t>(buffer.Data()) + buffer.Size() - first_ + Piece - 1) / Piece)
    {
    }

    // Fills pieces until none is left or one has failed.
    void Fill() noexcept
    {
        for (std::size_t k = next_++; k < count_ && !failed_; k = next_++) {
            const std::size_t begin = Offset_of(k);
            const std::size_t end = Offset_of(k + 1);
            if (!buffer_.Populate(begin, end - begin)) {
                no_memory_ = failed_ = true;
            } else if (begin < length_ &&
                       !Read_exactly_at(fd_, buffer_.Data() + begin, std::min(end, length_) - begin, begin)) {
                read_failed_ = failed_ = true;
            }
        }
    }

    Fill_outcome Outcome() const noexcept
    {
        if (no_memory_)
            return Fill_outcome::No_memory;
        return read_failed_ ? Fill_outcome::Read_failed : Fill_outcome::Filled;
    }

private:
    // Where piece k starts in the buffer.
    std::size_t Offset_of(std::size_t k) const noexcept
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer_.Data());
        const std::uintptr_t at = first_ + k * Piece;
        return static_cast<std::size_t>(std::clamp(at, start, start + buffer_.Size()) - start);
    }

    Byte_buffer& buffer_;
    const int fd_;
    const std::size_t length_;
    const std::uintptr_t first_;  // the piece boundary at or before the buffer's start
    const std::size_t count_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> no_memory_{false};
    std::atomic<bool> read_failed_{false};
};

}  // namespace

Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length)
{
    return Fill_from_file(buffer, fd, length, std::min(Usable_cores(), Most_threads));
}

Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, unsigned threads)
{
    if (length > buffer.Size())
        return Fill_outcome::Read_failed;  // the bytes would not fit
    if (buffer.Empty())
        return Fill_outcome::Filled;  // nothing to ask huge pages for
    Pieces pieces(buffer, fd, length);
    const std::size_t wanted = std::clamp<std::size_t>(buffer.Size() / Smallest_share, 1, std::max(threads, 1u));
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(wanted - 1);
        for (std::size_t made = 1; made < wanted; ++made) {
            try {
                helpers.emplace_back([&pieces] { pieces.Fill(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        pieces.Fill();
    }  // the helpers are joined here
    const Fill_outcome outcome = pieces.Outcome();
    if (outcome == Fill_outcome::Filled)
        buffer.Filled();
    return outcome;
}
