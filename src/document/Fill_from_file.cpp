#include "document/Fill_from_file.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "document/File_io.h"

namespace {

// Pieces start on multiples of this in memory: whole huge pages, so that no two threads
// fault the same one, and few enough pieces that taking one costs nothing.
constexpr std::uintptr_t Piece = std::uintptr_t{4} << 20;

// One huge page: a probe piece, so that each holds exactly one where the system gives them.
constexpr std::uintptr_t Probe_piece = std::uintptr_t{2} << 20;

// The probe pieces' kinds, in the order they are handed out: two threads taking them in
// turn each time both kinds, so that a core the system holds up weighs on both.
constexpr bool Probe_kinds[] = {true, false, false, true};
constexpr std::size_t Probe_count = std::size(Probe_kinds);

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

bool Page_log_wanted()
{
    const char* log = std::getenv("QUORVEL_PAGE_LOG");
    return log && std::string_view(log) == "1";
}

// The pieces of one fill, handed out in order to whichever thread asks. When the page kind
// is measured, the probe pieces come first, and a thread that takes a piece after them
// waits until the last probe piece is in and the choice made.
class Pieces {
public:
    Pieces(Byte_buffer& buffer, int fd, std::size_t length, const Fill_probe& probe)
        : buffer_(buffer), fd_(fd), length_(length), probe_(probe)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.Data());
        const std::uintptr_t stop = start + buffer.Size();
        measuring_ = buffer.Kind() == Pages::Measured && buffer.Size() >= Measured_from;
        if (!measuring_) {
            Add_pieces(start, stop);
            return;
        }
        // The probe pieces sit on whole huge pages, from the first huge page boundary on.
        const std::uintptr_t probe_start = (start + Probe_piece - 1) & ~(Probe_piece - 1);
        probe_end_ = probe_start + Probe_count * Probe_piece - start;
        for (std::size_t k = 0; k < Probe_count; ++k) {
            const std::uintptr_t at = probe_start + k * Probe_piece;
            ranges_.push_back({at - start, at + Probe_piece - start, Probe_kinds[k] ? Kind::Huge : Kind::Ordinary});
            if (Probe_kinds[k])
                buffer.Advise(at - start, Probe_piece, true);
        }
        head_ = probe_start - start;
        Add_pieces(start, probe_start);
        Add_pieces(probe_start + Probe_count * Probe_piece, stop);
    }

    // Fills pieces until none is left or one has failed.
    void Fill() noexcept
    {
        for (std::size_t k = next_++; k < ranges_.size() && !failed_; k = next_++) {
            const Range& range = ranges_[k];
            if (range.kind == Kind::Unmeasured && measuring_) {
                chosen_.wait(false);
                if (failed_)
                    break;
            }
            const auto start = std::chrono::steady_clock::now();
            Fill_range(range);
            if (range.kind == Kind::Unmeasured)
                continue;
            if (probe_.in_probe_piece)
                probe_.in_probe_piece(range.kind == Kind::Huge);
            Probed(range.kind == Kind::Huge, std::chrono::steady_clock::now() - start);
        }
    }

    Fill_outcome Outcome() const noexcept
    {
        if (no_memory_)
            return Fill_outcome::No_memory;
        return read_failed_ ? Fill_outcome::Read_failed : Fill_outcome::Filled;
    }

    const Page_measure& Measure() const noexcept { return measure_; }

private:
    enum class Kind { Unmeasured, Huge, Ordinary };
    struct Range {
        std::size_t begin;
        std::size_t end;
        Kind kind;
    };

    // Buffer bytes [from, to) as pieces that end on multiples of Piece in memory.
    void Add_pieces(std::uintptr_t from, std::uintptr_t to)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer_.Data());
        for (std::uintptr_t at = from; at < to;) {
            const std::uintptr_t next = std::min((at & ~(Piece - 1)) + Piece, to);
            ranges_.push_back({at - start, next - start, Kind::Unmeasured});
            at = next;
        }
    }

    void Fill_range(const Range& range) noexcept
    {
        if (!buffer_.Populate(range.begin, range.end - range.begin)) {
            no_memory_ = failed_ = true;
        } else if (range.begin < length_ && !Read_exactly_at(fd_, buffer_.Data() + range.begin,
                                                             std::min(range.end, length_) - range.begin, range.begin)) {
            read_failed_ = failed_ = true;
        }
    }

    // A probe piece is in, after `took`. The last one makes the choice; a failed one ends
    // the waiting too, since nothing more will be filled.
    void Probed(bool huge, std::chrono::nanoseconds took) noexcept
    {
        const std::lock_guard lock(probed_lock_);
        std::chrono::nanoseconds& fastest = huge ? measure_.huge_piece : measure_.ordinary_piece;
        if (fastest.count() == 0 || took < fastest)
            fastest = took;
        if (++probed_ == Probe_count || failed_)
            Choose();
    }

    void Choose() noexcept
    {
        if (chosen_)
            return;
        measure_.measured = true;
        measure_.piece_bytes = Probe_piece;
        measure_.huge = measure_.huge_piece < measure_.ordinary_piece;
        if (measure_.huge) {
            buffer_.Advise(0, head_, true);
            buffer_.Advise(probe_end_, buffer_.Size() - probe_end_, true);
        }
        // Ordinary pages won: the buffer asks for huge pages once filled, so that the
        // kernel gathers them later for the scans.
        buffer_.Settle(measure_.huge ? Pages::Huge : Pages::Huge_once_filled);
        chosen_ = true;
        chosen_.notify_all();
    }

    Byte_buffer& buffer_;
    const int fd_;
    const std::size_t length_;
    const Fill_probe& probe_;
    std::vector<Range> ranges_;
    bool measuring_ = false;
    std::size_t head_ = 0;       // the bytes before the first probe piece
    std::size_t probe_end_ = 0;  // where the probe pieces end
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> no_memory_{false};
    std::atomic<bool> read_failed_{false};
    std::mutex probed_lock_;
    std::size_t probed_ = 0;
    Page_measure measure_;
    std::atomic<bool> chosen_{false};
};

}  // namespace

Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length)
{
    return Fill_from_file(buffer, fd, length, std::min(Usable_cores(), Most_threads));
}

Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, unsigned threads, const Fill_probe& probe)
{
    if (length > buffer.Size())
        return Fill_outcome::Read_failed;  // the bytes would not fit
    if (buffer.Empty())
        return Fill_outcome::Filled;  // nothing to ask huge pages for
    Pieces pieces(buffer, fd, length, probe);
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
    const Page_measure& measure = pieces.Measure();
    if (probe.measure)
        *probe.measure = measure;
    static const bool log = Page_log_wanted();
    if (log && measure.measured)
        std::fprintf(stderr,
                     "quorvel: pages of %zu MiB: fastest probe piece of %zu KiB huge %.3f ms, ordinary %.3f ms: %s\n",
                     buffer.Size() >> 20, measure.piece_bytes >> 10, measure.huge_piece.count() * 1e-6,
                     measure.ordinary_piece.count() * 1e-6, measure.huge ? "huge" : "ordinary");
    const Fill_outcome outcome = pieces.Outcome();
    if (outcome == Fill_outcome::Filled)
        buffer.Filled();
    return outcome;
}
