#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "structures/directory_scan.h"

namespace goby::test_trees {

struct FakeEntry {
    std::string name;
    std::uint8_t attr;
    bool linked = false;
};

// Directory path ("C:\A\") to its entries, in the order the search gives them.
using FakeTree = std::map<std::string, std::vector<FakeEntry>, std::less<>>;

// A directory search over a fake tree. The pattern is a directory followed by "*"
// (every entry) or by an exact name; entries are filtered by nothing else, so the
// caller's own tests of attributes and names are what decide.
inline DirectorySearch fake_search(const FakeTree& tree) {
    return [&tree](std::string_view pattern, std::uint8_t, const EntryVisitor& visit) {
        const std::size_t split = pattern.rfind('\\') + 1;
        const auto dir = tree.find(pattern.substr(0, split));
        if (dir == tree.end()) return;
        const std::string_view leaf = pattern.substr(split);
        for (const FakeEntry& entry : dir->second) {
            if (leaf != "*" && leaf != entry.name) continue;
            if (!visit(FoundEntry{entry.name, entry.attr, entry.linked})) return;
        }
    };
}

// A random tree under C:\ with sibling names that test the order ("A", "AB", "A_",
// "A-", digits), named directories (OLD.DIR), "." and "..", ordinary files, and
// directories with other attribute bits, each directory's entries shuffled.
FakeTree generate_tree(unsigned seed, int max_depth, int max_children);

}  // namespace goby::test_trees
