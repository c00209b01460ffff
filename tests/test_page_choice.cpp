#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "document/file/Page_choice.h"

namespace {

using std::chrono::milliseconds;

constexpr std::size_t MiB = std::size_t{1} << 20;

// A piece of 1 MiB, its time, the part of it its thread waited for a core, and the kind
// chosen once it is in.
struct Piece {
    bool huge;
    milliseconds took;
    milliseconds waited;
    std::optional<bool> chosen;
};

constexpr std::optional<bool> None = std::nullopt;
constexpr std::optional<bool> Huge = true;
constexpr std::optional<bool> Ordinary = false;

Piece H(int took, std::optional<bool> chosen, int waited = 0)
{
    return {true, milliseconds(took), milliseconds(waited), chosen};
}
Piece O(int took, std::optional<bool> chosen, int waited = 0)
{
    return {false, milliseconds(took), milliseconds(waited), chosen};
}

// Made-up costs through the choice, piece after piece, as the fill hands them over: the four
// probe pieces first (huge, ordinary, ordinary, huge), then the pieces of the chosen kind and
// the other kind's retries.
TEST(Page_choice, FollowsTheKindThatCostsLess)
{
    struct Case {
        const char* name;
        std::size_t probes;  // pieces in before the first choice
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"the probes: nothing chosen until all are in, then each kind by its best",
         4,
         {H(5, None), O(3, None), O(9, None), H(4, Ordinary)}},
        {"the probes: huge pages by their best piece, however dear their other",
         4,
         {H(9, None), O(3, None), O(3, None), H(2, Huge)}},
        {"the probes: equal costs keep ordinary pages", 4, {H(3, None), O(3, None), O(3, None), H(3, Ordinary)}},
        {"a fill given up after one piece chooses from it alone", 1, {H(5, Huge)}},
        {"a switch once the chosen kind's last pieces all cost more than the other's latest",
         4,
         {H(2, None), O(3, None), O(3, None), H(2, Huge), H(4, Huge), H(4, Huge), H(4, Ordinary), O(3, Ordinary)}},
        {"one slow piece among the chosen kind's last ones switches nothing",
         4,
         {H(2, None), O(3, None), O(3, None), H(2, Huge), H(8, Huge), H(2, Huge), H(8, Huge), H(8, Huge)}},
        {"a busy core: a piece counts without the time its thread waited for a core",
         4,
         {H(2, None), O(3, None), O(3, None), H(2, Huge), H(9, Huge, 7), H(9, Huge, 7), H(9, Huge, 7), O(9, Huge, 1)}},
        {"a retry of the kind not chosen that now costs less is taken",
         4,
         {H(5, None), O(3, None), O(3, None), H(5, Ordinary), O(4, Ordinary), O(4, Ordinary), O(4, Ordinary),
          H(3, Huge)}},
        {"the kind not chosen counts by its latest piece, not its best",
         4,
         {H(3, None), O(2, None), O(2, None), H(3, Ordinary), H(6, Ordinary), O(5, Ordinary), O(5, Ordinary),
          O(5, Ordinary)}},
        {"after a switch only the latest cost of the kind taken counts",
         4,
         {H(20, None), O(30, None), O(25, None), H(20, Huge), O(35, Huge), H(40, Huge), H(40, Huge), H(40, Ordinary),
          H(32, Huge)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page_choice choice;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "piece " << k + 1);
            const Piece& piece = c.pieces[k];
            choice = Chosen_after(choice, {piece.huge, MiB, piece.took, piece.waited}, k + 1 >= c.probes);
            EXPECT_EQ(choice.huge_chosen, piece.chosen);
        }
    }
}

// A piece's cost is per MiB: a piece twice as big in twice the time costs the same.
TEST(Page_choice, CostsArePerMebibyte)
{
    Page_choice choice;
    choice = Chosen_after(choice, {true, 4 * MiB, milliseconds(8), milliseconds(0)}, false);
    choice = Chosen_after(choice, {false, MiB, milliseconds(3), milliseconds(0)}, true);
    EXPECT_EQ(choice.huge.Lowest(), 2e6);
    EXPECT_EQ(choice.huge_chosen, Huge);
}

}  // namespace
