#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

// The choice between huge and ordinary pages for a fill's next pieces, from what the pieces
// filled so far cost each way. Costs in, kind out: the fill (Fill_from_file) times its pieces
// and hands their costs here, and nothing here knows of threads, clocks or memory.

// The chosen kind's cost is the lowest of its last pieces', so that a piece slowed down by
// something else does not count unless they all were.
inline constexpr std::size_t Costs_kept = 3;

// The last costs of one kind of pages, in nanoseconds per MiB.
class Recent_costs {
public:
    void Add(double cost) noexcept { costs_[added_++ % Costs_kept] = cost; }
    // Infinite before any cost.
    double Latest() const noexcept;
    double Lowest() const noexcept;
    // Forgets all but the latest: costs measured long ago (memory the host still backed)
    // no longer say what the next pieces cost.
    void Keep_latest_only() noexcept;

private:
    double costs_[Costs_kept] = {};
    std::size_t added_ = 0;
};

// What each kind cost so far, and the kind chosen from it (true: huge pages); none before
// the first probe pieces are all in.
struct Page_choice {
    Recent_costs huge;
    Recent_costs ordinary;
    std::optional<bool> huge_chosen;
};

// A timed piece: `bytes` filled on huge or ordinary pages in `took` of wall time, of which its
// thread waited `waited` for a core.
struct Piece_cost {
    bool huge;
    std::size_t bytes;
    std::chrono::nanoseconds took;
    std::chrono::nanoseconds waited;
};

// The choice once `piece` is in. A piece costs its wall time less its thread's wait for a
// core, per MiB. Until `probes_in` (the first probe pieces all in, or the fill given up)
// nothing is chosen; then first each kind by its best piece, huge pages only when they cost
// less. From then on the chosen kind counts by the lowest of its last pieces and the other
// by its latest, which may be old: the other is taken once it costs less, and keeps only
// that latest cost.
Page_choice Chosen_after(Page_choice choice, const Piece_cost& piece, bool probes_in) noexcept;
