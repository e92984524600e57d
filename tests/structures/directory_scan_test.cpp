/*
 * Checks scan_directory_tree against small in-memory trees, partly with hand-written lists and
 * partly with reference_passes, a slow scan taken as the right answer. fake_search turns a tree
 * into a DirectorySearch, which is handed to the scan, and the returned paths are mostly compared
 * as a whole, so order counts as well as content. Other tests cut the scan short, by an exception
 * or a stop callback, and look for a shorter list that still holds together. fake_search keeps a
 * reference to its tree, so the tree has to outlive the search.
 */
#include "structures/directory_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "structures/fake_tree.h"
#include "structures/reference_passes.h"

namespace goby {
namespace {

using test_trees::FakeTree;
using Paths = std::vector<std::string>;

TEST(DirectoryScan, GivesTheListOfTheLiteralPassesOnGeneratedTrees) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Up to 4 levels below the root and up to 8 drawn entries a directory; the seed decides
        // the tree, so a failing seed can be run again by itself.
        const FakeTree tree = test_trees::generate_tree(seed, 4, 8);
        const DirectorySearch search = test_trees::fake_search(tree);
        const Paths expected = test_trees::reference_passes("C:\\", search);
        ASSERT_EQ(scan_directory_tree("C:\\", search), expected) << "seed " << seed;
    }
}

TEST(DirectoryScan, SortsSiblingExtensionsBeforeSubdirectories) {
    const FakeTree tree = {
        {"C:\\", {{"A", 16}, {"AB", 16}}},
        {"C:\\A\\", {{".", 16}, {"..", 16}, {"B", 16}}},
    };
    EXPECT_EQ(scan_directory_tree("C:\\", test_trees::fake_search(tree)),
              (Paths{"C:\\", "C:\\AB\\", "C:\\A\\", "C:\\A\\B\\"}));
}

// The attribute has to equal 16 exactly: 17, 18 and 48 contain the directory bit too, yet RO, HID
// and X stay out.
TEST(DirectoryScan, TakesOnlyPlainDirectoriesWithoutADot) {
    // The root's first entry is a file; OLD.DIR and all below it stay out, and so
    // do directories with another attribute bit.
    const FakeTree tree = {
        {"C:\\",
         {{"README", 32}, {"OLD.DIR", 16}, {"RO", 17}, {"HID", 18}, {"KEEP", 16}, {"X", 48}}},
        {"C:\\OLD.DIR\\", {{"DEEP", 16}}},
        {"C:\\RO\\", {{"DEEP", 16}}},
        {"C:\\KEEP\\", {{".", 16}, {"..", 16}, {"IN", 16}, {"F.TXT", 32}}},
    };
    EXPECT_EQ(scan_directory_tree("C:\\", test_trees::fake_search(tree)),
              (Paths{"C:\\", "C:\\KEEP\\", "C:\\KEEP\\IN\\"}));
}

TEST(DirectoryScan, ARootThatCannotBeSearchedGivesTheRootAlone) {
    const FakeTree tree;
    EXPECT_EQ(scan_directory_tree("D:\\", test_trees::fake_search(tree)), (Paths{"D:\\"}));
}

TEST(DirectoryScan, KeepsTheListInOrderWhateverNamesTheSearchGives) {
    // Names no DOS search gives (a "\" inside, an empty name, one given twice) still
    // end in the list the passes make.
    const FakeTree tree = {
        {"C:\\", {{"A\\B", 16}, {"A", 16}, {"", 16}, {"Q", 16}, {"Q", 16}}},
        {"C:\\A\\", {{"B", 16}, {"C", 16}}},
        {"C:\\A\\B\\", {{"D", 16}}},
    };
    const DirectorySearch search = test_trees::fake_search(tree);
    EXPECT_EQ(scan_directory_tree("C:\\", search), test_trees::reference_passes("C:\\", search));
}

TEST(DirectoryScan, RunningOutOfMemoryEndsWithAConsistentList) {
    const FakeTree tree = test_trees::generate_tree(7, 4, 8);
    const DirectorySearch search = test_trees::fake_search(tree);
    const Paths full = scan_directory_tree("C:\\", search);
    ASSERT_GT(full.size(), 20u);

    int searches_left = 10;
    const DirectorySearch failing = [&](std::string_view pattern, std::uint8_t attr,
                                        const EntryVisitor& visit) {
        // Ten searches pass and the eleventh throws. The counter then goes below zero, so a scan
        // that carried on would find its searches working again and list more than ten paths.
        if (searches_left-- == 0) throw std::bad_alloc();
        search(pattern, attr, visit);
    };
    const Paths partial = scan_directory_tree("C:\\", failing);
    ASSERT_EQ(partial.size(), 10u);
    EXPECT_EQ(partial.front(), "C:\\");
    // std::includes needs sorted ranges, so the order is checked before the subset.
    EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end()));
    EXPECT_TRUE(std::includes(full.begin(), full.end(), partial.begin(), partial.end()));
}

TEST(DirectoryScan, ListsADirectoryReachedThroughALinkWithoutSearchingIt) {
    const FakeTree tree = {
        {"C:\\", {{"USR", 16, true}, {"WORK", 16}}},
        {"C:\\USR\\", {{"BIN", 16}, {"LIB", 16}}},
        {"C:\\WORK\\", {{"BACK", 16, true}, {"OLD", 16}}},
        {"C:\\WORK\\BACK\\", {{"WORK", 16}}},
    };
    EXPECT_EQ(scan_directory_tree("C:\\", test_trees::fake_search(tree)),
              (Paths{"C:\\", "C:\\USR\\", "C:\\WORK\\", "C:\\WORK\\BACK\\", "C:\\WORK\\OLD\\"}));
}

// The same list as memory running out: ascending, each path's parent before it.
void expect_consistent(const Paths& paths) {
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "C:\\");
    // Looking for a neighbour that is greater or equal finds duplicates as well as wrong order;
    // is_sorted would let equal paths pass.
    EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end(), std::greater_equal<>()) ==
                paths.end());
    for (const std::string& path : paths) {
        // The root has no parent: the search below would find no backslash and give an empty
        // string.
        if (path == "C:\\") continue;
        const std::string parent = path.substr(0, path.rfind('\\', path.size() - 2) + 1);
        EXPECT_TRUE(std::binary_search(paths.begin(), paths.end(), parent)) << path;
    }
}

TEST(DirectoryScan, AStopEndsTheScanWithAConsistentList) {
    const FakeTree tree = test_trees::generate_tree(7, 4, 8);
    const DirectorySearch search = test_trees::fake_search(tree);
    const Paths full = scan_directory_tree("C:\\", search);
    ASSERT_GT(full.size(), 20u);
    for (const int after : {0, 1, 10}) {
        int asked = 0;
        // The callback says stop on question after + 1. With 0 the first question ends the scan
        // and the root alone is left; with 10 there are eleven paths.
        const Paths partial = scan_directory_tree("C:\\", search, [&] { return ++asked > after; });
        EXPECT_EQ(partial.size(), static_cast<std::size_t>(after + 1)) << after;
        expect_consistent(partial);
        EXPECT_TRUE(std::includes(full.begin(), full.end(), partial.begin(), partial.end()));
    }
}

// A path of exactly 150 characters is searched; one of 151 is listed only.
TEST(DirectoryScan, SearchesPathsUpToExactly150Characters) {
    // The filler stops at 147 characters (3 + 16 * 9) for the three lengths, and the last name
    // makes up the rest: for 150 it is 150 - 147 - 1 = 2 letters plus a backslash.
    for (const std::size_t length : {max_scan_path - 1, max_scan_path, max_scan_path + 1}) {
        FakeTree tree;
        std::string dir = "C:\\";
        while (dir.size() + 9 < length) {
            tree[dir] = {{"ABCDEFGH", 16}};
            dir += "ABCDEFGH\\";
        }
        const std::string last(length - dir.size() - 1, 'Z');
        tree[dir] = {{last, 16}};
        dir += last + "\\";
        ASSERT_EQ(dir.size(), length);
        tree[dir] = {{"BELOW", 16}};
        const Paths paths = scan_directory_tree("C:\\", test_trees::fake_search(tree));
        // BELOW can be found only by searching dir itself, so its presence tells whether dir was
        // searched. In a single chain the deepest path sorts last.
        const bool searched = paths.back() == dir + "BELOW\\";
        EXPECT_EQ(searched, length <= 150) << length;
        EXPECT_EQ(paths.back(), searched ? dir + "BELOW\\" : dir) << length;
    }
}

TEST(DirectoryScan, DoesNotSearchPathsTooLongToName) {
    // A chain of directories grows past what a search pattern can hold; the last
    // path that fits is listed, nothing is looked up under a cut name.
    FakeTree tree;
    std::string dir = "C:\\";
    while (dir.size() <= max_scan_path + 20) {
        tree[dir] = {{"ABCDEFGH", 16}};
        dir += "ABCDEFGH\\";
    }
    const Paths paths = scan_directory_tree("C:\\", test_trees::fake_search(tree));
    // Names of 8 letters add 9 characters a level, so the first path past the limit is at most 9
    // over it: 147 is searched and gives 156, which is listed but not searched.
    EXPECT_LE(paths.back().size(), max_scan_path + 9);
    EXPECT_GT(paths.back().size(), max_scan_path);
}

}  // namespace
}  // namespace goby
