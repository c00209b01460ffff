#pragma once

// The scan's worst cases: texts absent from bytes that repeat a unit made of their own
// letters, each against what the scan checks before it compares a candidate. One table for
// the test (answers against a plain search), the benchmark (BM_Find_first_adversarial/<index>,
// over 1 GiB) and docs/performance.md (which gives the figures by each case's index). It lives
// beside the passes it attacks, so that whoever changes one sees what it must hold against;
// the program never includes it. A new case goes at the end: the index is the benchmark's
// argument, and the figures already written name the cases by it.

#include <string>
#include <string_view>
#include <vector>

namespace scan {

struct Adversarial_text {
    const char* name;  // "<text> in <data>", as the figures name it
    std::string unit;  // repeated to fill the bytes
    std::string text;  // looked for, and absent unless planted
};

inline std::string Repeated(std::string_view piece, int times)
{
    std::string repeated;
    for (int k = 0; k < times; ++k)
        repeated += piece;
    return repeated;
}

inline std::vector<Adversarial_text> Adversarial_texts()
{
    const std::string a31 = Repeated("a", 31);
    const std::string aab10 = Repeated("aab", 10);
    const std::string half = Repeated("a", 30) + "bb";
    return {
        // 0: a first byte that is everywhere.
        {"a^63 b in a*", "a", Repeated("a", 63) + "b"},
        // 1: a text whose ends are everywhere, its one b in the middle.
        {"a^31 b a^32 in a*", "a", a31 + "b" + Repeated("a", 32)},
        // 2: every b starts a near miss of 62 bytes; the one pair that the text holds least
        // often (aa) is the only thing the data never shows.
        {"(ab)^31 aa in (ab)*", "ab", Repeated("ab", 31) + "aa"},
        // 3: the text's last byte and every pair of neighbours in it (aa, ab, ba) are
        // everywhere, so every third position passes that test and fails only 33 bytes in,
        // always at the same place of the text.
        {"(aab)^10 aaa (aab)^10 a in (aab)*", "aab", aab10 + "aaa" + aab10 + "a"},
        // 4: a text of period 3 in data of the same period, broken by an a in place of a b
        // every 60 bytes, so that every 64 bytes hold a break, each time at another place:
        // every third position passes and fails at the next break, each time at another place of the text, so no fixed
        // set of places rules the near misses out; and the break is made of pairs the text
        // holds, so a search that skips on pairs it does not hold (memmem) cannot skip either.
        {"(aab)^21 a in ((aab)^19 aaa)*", Repeated("aab", 19) + "aaa", Repeated("aab", 21) + "a"},
        // 5: the text's rarest pair (ab) never shows; only its last byte, a, does, at every
        // position.
        {"(aab)^10 aaa (aab)^10 a in a*", "a", aab10 + "aaa" + aab10 + "a"},
        // 6: a text made of one half twice, in data where every 65 bytes hold 32 bytes that
        // repeat those 32 before them but are not the text's half, so a search that looks for
        // runs of repeating bytes as long as the text's half finds one in every 65 bytes and
        // must look inside it.
        {"a^31 b a^31 b in (a^30 bb a^30 bb a)*", half + half + "a", a31 + "b" + a31 + "b"},
        // 7: a text of period 3 in data of the same period whose bytes repeat all the way and
        // end in the text's last two bytes every third position, but whose unit is not the
        // text's: every such position has a run long enough and ends right, and only a
        // comparison tells it apart.
        {"(abc)^21 in (xbc)*", "xbc", Repeated("abc", 21)},
        // 8: a text of two bytes whose last byte is everywhere.
        {"ab in b*", "b", "ab"},
        // 9: a text that follows the data's unit up to its last byte.
        {"aabaabaac in (aab)*", "aab", "aabaabaac"},
        // 10: runs of repeating bytes just long enough, each ending in the text's last two
        // bytes and in a failing comparison: the scan gives up and memmem takes over.
        {"abcabc in (xbcxbcy)*", "xbcxbcy", "abcabc"},
    };
}

}  // namespace scan
