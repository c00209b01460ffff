#pragma once

#include <atomic>
#include <cstdint>

// How far a long read or write has gone, and whether it is to stop, between the thread that
// does it and the one that shows it. The work stops only between its pieces, and only until
// it begins what must not be left half done (writing over the file itself, or putting the
// new file in its place): from then on a stop is refused and the work ends as it would
// have. Whichever comes first, the stop or that beginning, wins.
class Work_progress {
public:
    void Set_total(std::uint64_t bytes) noexcept { total_.store(bytes, std::memory_order_relaxed); }
    void Add_done(std::uint64_t bytes) noexcept { done_.fetch_add(bytes, std::memory_order_relaxed); }
    std::uint64_t Total() const noexcept { return total_.load(std::memory_order_relaxed); }
    std::uint64_t Done() const noexcept { return done_.load(std::memory_order_relaxed); }

    // Asked by the one who waits: true when the work will stop at its next piece, false when
    // it can no longer.
    bool Ask_to_stop() noexcept
    {
        State running = State::Running;
        return state_.compare_exchange_strong(running, State::Stopping, std::memory_order_acq_rel) ||
               running == State::Stopping;
    }
    // Checked by the work between its pieces.
    bool Stop_asked() const noexcept { return state_.load(std::memory_order_acquire) == State::Stopping; }
    // Called by the work before it begins what must not be left half done: true when it may
    // go on (no stop will be taken from now on), false when a stop came first.
    bool Begin_unstoppable() noexcept
    {
        State running = State::Running;
        return state_.compare_exchange_strong(running, State::Unstoppable, std::memory_order_acq_rel) ||
               running == State::Unstoppable;
    }
    bool Unstoppable() const noexcept { return state_.load(std::memory_order_acquire) == State::Unstoppable; }

private:
    enum class State { Running, Stopping, Unstoppable };
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<State> state_{State::Running};
};
