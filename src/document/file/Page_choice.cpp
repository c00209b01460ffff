/*
 * Adds each piece's cost to its kind's small ring before comparing the two rings, so the returned
 * choice already counts that piece.
 */
#include "document/file/Page_choice.h"

#include <algorithm>
#include <limits>

double Recent_costs::Latest() const noexcept
{
    return added_ == 0 ? std::numeric_limits<double>::infinity() : costs_[(added_ - 1) % Costs_kept];
}

double Recent_costs::Lowest() const noexcept
{
    double lowest = std::numeric_limits<double>::infinity();
    // Unfilled slots hold 0 and would win the minimum, so only filled ones are read.
    for (std::size_t k = 0; k < std::min(added_, Costs_kept); ++k)
        lowest = std::min(lowest, costs_[k]);
    return lowest;
}

void Recent_costs::Keep_latest_only() noexcept
{
    if (added_ == 0)
        return;
    const double latest = Latest();
    added_ = 0;
    Add(latest);
}

Page_choice Chosen_after(Page_choice choice, const Piece_cost& piece, bool probes_in) noexcept
{
    const double mib = static_cast<double>(piece.bytes) / double(1 << 20);
    (piece.huge ? choice.huge : choice.ordinary).Add(static_cast<double>((piece.took - piece.waited).count()) / mib);
    if (!probes_in)
        return choice;
    if (!choice.huge_chosen) {
        // A tie, or no costs on either side, gives ordinary pages.
        choice.huge_chosen = choice.huge.Lowest() < choice.ordinary.Lowest();
        return choice;
    }
    Recent_costs& chosen = *choice.huge_chosen ? choice.huge : choice.ordinary;
    Recent_costs& other = *choice.huge_chosen ? choice.ordinary : choice.huge;
    if (other.Latest() < chosen.Lowest()) {
        // With chosen costs 10, 12, 11, a latest of 9 switches; an older 5 left in the ring would
        // mask later rises.
        other.Keep_latest_only();
        choice.huge_chosen = !*choice.huge_chosen;
    }
    return choice;
}
