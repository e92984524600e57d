/*
 * Builds random directory trees that come out the same for the same seed and arguments: one
 * generator is passed down through a recursive fill that adds a directory, its entries and then
 * the directories below it.
 */
#include "structures/fake_tree.h"

#include <algorithm>
#include <array>
#include <random>

namespace goby::test_trees {

namespace {

constexpr std::array<const char*, 14> names = {"A",  "AB", "A_", "A-",      "B",   "B1", "1",
                                               "Z~", "$X", "AA", "OLD.DIR", "X.1", "Q",  "ZZ"};
// Four of the six are 16, so about two thirds of the directories drawn are plain.
constexpr std::array<std::uint8_t, 6> attrs = {16, 16, 16, 16, 17, 18};

void fill(FakeTree& tree, const std::string& dir, int depth, int max_depth, int max_children,
          std::mt19937& random) {
    // The recursion adds keys to the map while this reference is in use; std::map keeps references
    // valid when it grows.
    std::vector<FakeEntry>& entries = tree[dir];
    if (dir.size() > 3) entries = {{".", 16}, {"..", 16}};
    // Taking names from the front of a shuffled copy keeps siblings distinct.
    std::vector<std::string> chosen(names.begin(), names.end());
    std::shuffle(chosen.begin(), chosen.end(), random);
    const int count = std::uniform_int_distribution<int>(0, max_children)(random);
    for (int i = 0; i < count; ++i) {
        const bool file = std::uniform_int_distribution<int>(0, 4)(random) == 0;
        const std::uint8_t attr =
            file ? std::uint8_t{32}
                 : attrs[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
        entries.push_back({chosen[static_cast<std::size_t>(i)], attr});
        // Directories with 17 or 18 are filled too, so a scan that wrongly entered them would list
        // too much.
        if (attr & 16 && depth < max_depth) {
            fill(tree, dir + chosen[static_cast<std::size_t>(i)] + "\\", depth + 1, max_depth,
                 max_children, random);
        }
    }
    std::shuffle(entries.begin(), entries.end(), random);
}

}  // namespace

FakeTree generate_tree(unsigned seed, int max_depth, int max_children) {
    FakeTree tree;
    std::mt19937 random(seed);
    // The cap keeps the index into the shuffled names in range.
    fill(tree, "C:\\", 0, max_depth, std::min<int>(max_children, names.size()), random);
    return tree;
}

}  // namespace goby::test_trees
