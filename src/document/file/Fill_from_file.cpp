#include "document/file/Fill_from_file.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "document/file/File_descriptor.h"
#include "document/file/File_io.h"
#include "document/file/Page_choice.h"
#include "document/file/Work_progress.h"

namespace {

// Pieces start on multiples of this in memory: whole huge pages, so that no two threads
// fault the same one, and few enough pieces that taking one costs nothing.
constexpr std::uintptr_t Piece = std::uintptr_t{4} << 20;

// One huge page: a probe piece, so that each holds exactly one where the system gives them.
constexpr std::uintptr_t Probe_piece = std::uintptr_t{2} << 20;

// The first probe pieces' kinds, in the order they are handed out: two threads taking them
// in turn each time both kinds, so that a core the system holds up weighs on both.
constexpr bool Probe_kinds[] = {true, false, false, true};
constexpr std::size_t Probe_count = std::size(Probe_kinds);

// What a kind costs changes as the fill goes on (the first huge pages can come from memory
// the host still backs, the next ones not): every piece is timed, and the kind not chosen
// is tried again on one piece at these distances past the first probe pieces, each 4 times
// the one before, so that trying costs a few pieces however big the buffer.
constexpr std::size_t First_retry = std::size_t{16} << 20;
constexpr std::size_t Retry_growth = 4;

// How long this thread has waited for a core since it began, from the scheduler's own
// figures (/proc/thread-self/schedstat: time run, time waited, slices); zero where they
// cannot be read, and then a piece's cost is its wall time.
std::chrono::nanoseconds Waited_for_a_core() noexcept
{
    const File_descriptor stats(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC));
    char text[96] = {};
    if (!stats.Valid() || ::read(stats.Get(), text, sizeof text - 1) <= 0)
        return {};
    unsigned long long ran = 0, waited = 0;
    if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
        return {};
    return std::chrono::nanoseconds(static_cast<std::int64_t>(waited));
}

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
// waits until they are in and the first choice made; from then on each piece is given the
// kind chosen when it is taken, and its cost may change the choice.
class Pieces {
public:
    Pieces(Byte_buffer& buffer, int fd, std::size_t length, const Fill_probe& probe)
        : buffer_(buffer), fd_(fd), length_(length), probe_(probe)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.Data());
        const std::uintptr_t stop = start + buffer.Size();
        measuring_ = buffer.Kind() == Pages::Measured && buffer.Size() >= Measured_from;
        if (!measuring_) {
            Add_pieces(start, stop, Role::Unmeasured);
            return;
        }
        // The probe pieces sit on whole huge pages, from the first huge page boundary on.
        const std::uintptr_t probe_start = (start + Probe_piece - 1) & ~(Probe_piece - 1);
        const std::uintptr_t probe_end = probe_start + Probe_count * Probe_piece;
        for (std::size_t k = 0; k < Probe_count; ++k) {
            const std::uintptr_t at = probe_start + k * Probe_piece;
            ranges_.push_back({at - start, at + Probe_piece - start, Probe_kinds[k] ? Role::Huge : Role::Ordinary});
        }
        Add_pieces(start, probe_start, Role::Chosen);
        Add_pieces(probe_end, stop, Role::Chosen);
        std::size_t retry = First_retry;
        for (Range& range : ranges_)
            if (range.begin >= probe_end - start + retry) {
                range.role = Role::Other;
                retry *= Retry_growth;
            }
    }

    // Fills pieces until none is left or one has failed.
    void Fill() noexcept
    {
        for (std::size_t k = next_++; k < ranges_.size() && !failed_; k = next_++) {
            if (probe_.progress && probe_.progress->Stop_asked()) {
                Stop();
                break;
            }
            const Range& range = ranges_[k];
            if (range.role == Role::Unmeasured) {
                Fill_range(range);
                continue;
            }
            if (range.role == Role::Chosen || range.role == Role::Other) {
                chosen_.wait(false);
                if (failed_)
                    break;
            }
            const bool huge = Huge_for(range.role);
            const std::chrono::nanoseconds waited = Waited_for_a_core();
            const auto start = std::chrono::steady_clock::now();
            Advise(range, huge);
            Fill_range(range);
            if (probe_.in_timed_piece)
                probe_.in_timed_piece(huge);
            const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
            Measured(range, {huge, range.end - range.begin, took, Waited_for_a_core() - waited});
        }
    }

    // Once every thread is done: where the file's first zero lies, or its length.
    std::size_t First_zero() const noexcept { return first_zero_.load(std::memory_order_relaxed); }

    Fill_outcome Outcome() const noexcept
    {
        if (stopped_)
            return Fill_outcome::Stopped;
        const int error = error_.load();
        if (error == 0)
            return Fill_outcome::Filled;
        return Memory_refused(error) ? Fill_outcome::No_memory : Fill_outcome::Read_failed;
    }
    // Once every thread is done: the errno of the first failure, 0 when none.
    int Error() const noexcept { return error_.load(); }

    // Once every thread is done: what was measured, and the buffer told its kind (huge pages
    // if every piece of the choice had them, else huge pages asked for once filled, so that
    // the kernel gathers them later for the scans).
    Page_measure Finish() noexcept
    {
        if (measuring_)
            buffer_.Settle(ordinary_chosen_ == 0 ? Pages::Huge : Pages::Huge_once_filled);
        const auto per_mib = [](const Recent_costs& costs) {
            const double cost = costs.Lowest();
            return std::chrono::nanoseconds(std::isfinite(cost) ? static_cast<std::int64_t>(cost) : 0);
        };
        measure_.huge_per_mib = per_mib(choice_.huge);
        measure_.ordinary_per_mib = per_mib(choice_.ordinary);
        return measure_;
    }

private:
    // Unmeasured: not measuring; Huge, Ordinary: a first probe piece; Chosen: the kind chosen
    // when it is taken; Other: the kind not chosen, tried again.
    enum class Role { Unmeasured, Huge, Ordinary, Chosen, Other };
    struct Range {
        std::size_t begin;
        std::size_t end;
        Role role;
    };

    // No piece is taken after this one; the threads waiting for the first choice go too,
    // as a probe piece given up would never be measured.
    void Stop() noexcept
    {
        const std::lock_guard lock(measured_lock_);
        stopped_ = failed_ = true;
        chosen_ = true;
        chosen_.notify_all();
    }

    // Buffer bytes [from, to) as pieces that end on multiples of Piece in memory.
    void Add_pieces(std::uintptr_t from, std::uintptr_t to, Role role)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer_.Data());
        for (std::uintptr_t at = from; at < to;) {
            const std::uintptr_t next = std::min((at & ~(Piece - 1)) + Piece, to);
            ranges_.push_back({at - start, next - start, role});
            at = next;
        }
    }

    // The first failure's errno is kept; every thread then stops taking pieces.
    void Failed(int error) noexcept
    {
        int none = 0;
        error_.compare_exchange_strong(none, error);
        failed_ = true;
    }

    void Fill_range(const Range& range) noexcept
    {
        if (!buffer_.Populate(range.begin, range.end - range.begin)) {
            Failed(ENOMEM);
            return;
        }
        if (range.begin < length_) {
            const int error = Read_exactly_at(fd_, buffer_.Data() + range.begin,
                                              std::min(range.end, length_) - range.begin, range.begin);
            if (error != 0) {
                Failed(error);
                return;
            }
        }
        Look_for_a_zero(range);
        if (probe_.progress && range.begin < length_)
            probe_.progress->Add_done(std::min(range.end, length_) - range.begin);
    }

    // The first zero among a piece's bytes, looked for while they are still in the cache and
    // on every core, so that the first search finds the bytes before the file's first zero
    // known to hold none (Document_bytes::Zero_free_before). Pieces past a zero already found
    // are not looked at.
    void Look_for_a_zero(const Range& range) noexcept
    {
        const std::size_t end = std::min(range.end, length_);
        if (range.begin >= end || range.begin >= first_zero_.load(std::memory_order_relaxed))
            return;
        const void* zero = std::memchr(buffer_.Data() + range.begin, 0, end - range.begin);
        if (!zero)
            return;
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer_.Data());
        std::size_t seen = first_zero_.load(std::memory_order_relaxed);
        while (at < seen && !first_zero_.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
        }
    }

    // Each advice holds the memory map's lock against the other threads' faults, and waits
    // for theirs: it is given as seldom as can be, and timed with the piece it is given for.
    // The buffer was made advised against huge pages. The chosen kind is advised once a
    // choice, from the first piece filled after it to the end of the buffer (again from an
    // earlier piece that a thread took before the choice changed); a probe piece or a retry
    // of the other kind, alone.
    void Advise(const Range& range, bool huge) noexcept
    {
        const std::lock_guard lock(advice_lock_);
        if (range.role != Role::Chosen) {
            if (huge != rest_huge_)
                buffer_.Advise(range.begin, range.end - range.begin, huge);
            return;
        }
        if (huge != rest_huge_ || range.begin < rest_from_) {
            buffer_.Advise(range.begin, buffer_.Size() - range.begin, huge);
            rest_huge_ = huge;
            rest_from_ = range.begin;
        }
    }

    bool Huge_for(Role role) noexcept
    {
        switch (role) {
        case Role::Huge:
            return true;
        case Role::Ordinary:
        case Role::Unmeasured:
            return false;
        case Role::Chosen:
            return huge_chosen_;
        case Role::Other:
            return !huge_chosen_;
        }
        return false;
    }

    // A timed piece is in. Once the first probe pieces are in, the kind chosen (Page_choice)
    // goes to the pieces taken next; a failed piece ends the waiting too, since nothing more
    // will be filled.
    void Measured(const Range& range, const Piece_cost& piece) noexcept
    {
        const std::lock_guard lock(measured_lock_);
        (piece.huge ? measure_.huge_bytes : measure_.ordinary_bytes) += piece.bytes;
        if (range.role == Role::Chosen && !piece.huge)
            ordinary_chosen_ += piece.bytes;
        if (range.role == Role::Huge || range.role == Role::Ordinary)
            ++probed_;
        const std::optional<bool> before = choice_.huge_chosen;
        choice_ = Chosen_after(choice_, piece, probed_ >= Probe_count || failed_);
        if (!choice_.huge_chosen)
            return;
        measure_.measured = true;
        huge_chosen_ = measure_.huge = *choice_.huge_chosen;
        if (!before) {
            chosen_ = true;
            chosen_.notify_all();
        } else if (*before != *choice_.huge_chosen) {
            ++measure_.switches;
        }
    }

    Byte_buffer& buffer_;
    const int fd_;
    const std::size_t length_;
    const Fill_probe& probe_;
    std::vector<Range> ranges_;
    bool measuring_ = false;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::atomic<int> error_{0};  // the first failure's errno
    std::atomic<bool> stopped_{false};
    std::mutex measured_lock_;
    std::size_t probed_ = 0;
    Page_choice choice_;
    std::size_t ordinary_chosen_ = 0;  // bytes of chosen pieces filled on ordinary pages
    Page_measure measure_;
    std::atomic<std::size_t> first_zero_{length_};  // the least position of a zero found, else length_
    std::atomic<bool> huge_chosen_{false};
    std::atomic<bool> chosen_{false};  // the first probe pieces are in
    std::mutex advice_lock_;
    bool rest_huge_ = false;     // the kind advised from rest_from_ to the end of the buffer
    std::size_t rest_from_ = 0;  // (at first the whole buffer, against huge pages)
};

}  // namespace

Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length)
{
    return Fill_from_file(buffer, fd, length, std::min(Usable_cores(), Most_threads));
}

Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, Work_progress& progress)
{
    progress.Set_total(length);
    Fill_probe told;
    told.progress = &progress;
    return Fill_from_file(buffer, fd, length, std::min(Usable_cores(), Most_threads), told);
}

Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, unsigned threads, const Fill_probe& probe)
{
    if (length > buffer.Size())
        return {.outcome = Fill_outcome::Read_failed, .error = EINVAL};  // the bytes would not fit
    if (buffer.Empty())
        return {.outcome = Fill_outcome::Filled};  // nothing to ask huge pages for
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
    const Page_measure measure = pieces.Finish();
    if (probe.measure)
        *probe.measure = measure;
    static const bool log = Page_log_wanted();
    if (log && measure.measured)
        std::fprintf(stderr,
                     "quorvel: pages of %zu MiB: last costs per MiB huge %.3f ms, ordinary %.3f ms; filled %zu MiB "
                     "huge, %zu MiB ordinary; %u switches; last choice %s\n",
                     buffer.Size() >> 20, static_cast<double>(measure.huge_per_mib.count()) * 1e-6,
                     static_cast<double>(measure.ordinary_per_mib.count()) * 1e-6, measure.huge_bytes >> 20,
                     measure.ordinary_bytes >> 20, measure.switches, measure.huge ? "huge" : "ordinary");
    const Fill_outcome outcome = pieces.Outcome();
    if (outcome == Fill_outcome::Filled)
        buffer.Filled();
    return {.outcome = outcome, .first_zero = pieces.First_zero(), .error = pieces.Error()};
}
