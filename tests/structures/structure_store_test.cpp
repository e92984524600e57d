/*
 * Checks the store that keeps directory structures in numbered slots: sorted insertion, the ring
 * of positions, the backward walk, picking and dropping slots, and the file search that uses the
 * walk. Many of the calls work on whichever slot active_structure names, so a test sets that
 * number before it clears or fills a structure. The search test reads a fake tree instead of a
 * disk.
 */
#include "structures/structure_store.h"

#include <gtest/gtest.h>

#include "structures/fake_tree.h"
#include "structures/structure_scan.h"

namespace goby {
namespace {

using Paths = std::vector<std::string>;

// The slot is made active first, because active and insert_directory take no slot number and would
// otherwise work on another structure.
StructureState state_with(int slot, char drive, const Paths& paths) {
    StructureState state;
    state.active_structure = slot;
    clear_structure(active(state), drive);
    for (const std::string& path : paths) insert_directory(state, path);
    mark_slot(state, slot, true);
    return state;
}

TEST(StructureStore, InsertKeepsByteOrderAndNoDuplicates) {
    StructureState state =
        state_with(1, 'C', {"C:\\", "C:\\A\\B\\", "C:\\A\\", "C:\\AB\\", "C:\\A\\", "C:\\"});
    EXPECT_EQ(active(state).directories, (Paths{"C:\\", "C:\\AB\\", "C:\\A\\", "C:\\A\\B\\"}));
    EXPECT_EQ(active(state).directory_count(), 4);
    EXPECT_TRUE(directory_listed(state, "C:\\A\\B\\"));
    EXPECT_FALSE(directory_listed(state, "C:\\A\\B"));
    EXPECT_FALSE(directory_listed(state, "C:\\B\\"));
}

TEST(StructureStore, PositionsRunRoundThroughTheHead) {
    const StructureState state = state_with(1, 'C', {"C:\\", "C:\\A\\", "C:\\B\\"});
    const Structure& s = active(state);
    // Three paths make the ring head, 0, 1, 2, head. The head holds no path, and in an empty
    // structure it is its own neighbour.
    EXPECT_EQ(next_position(s, head_position), 0);
    EXPECT_EQ(next_position(s, 2), head_position);
    EXPECT_EQ(previous_position(s, head_position), 2);
    EXPECT_EQ(previous_position(s, 0), head_position);
    EXPECT_EQ(path_at(s, 1), "C:\\A\\");
    EXPECT_EQ(path_at(s, head_position), "");

    const Structure empty;
    EXPECT_EQ(next_position(empty, head_position), head_position);
    EXPECT_EQ(previous_position(empty, head_position), head_position);
}

TEST(StructureStore, WalkGivesTheLastPathsDownToTheSecondAndStaysAtItsEnd) {
    StructureState state = state_with(1, 'C', {"C:\\", "C:\\A\\", "C:\\B\\", "C:\\B\\C\\"});
    restart_directories(state);
    Paths walked;
    for (std::string p = next_directory(state); !p.empty(); p = next_directory(state)) {
        walked.push_back(p);
    }
    // The walk steps back from the head through positions 3, 2 and 1 and stops short of position
    // 0, the root here.
    EXPECT_EQ(walked, (Paths{"C:\\B\\C\\", "C:\\B\\", "C:\\A\\"}));
    EXPECT_EQ(next_directory(state), "");

    StructureState root_only = state_with(1, 'C', {"C:\\"});
    restart_directories(root_only);
    EXPECT_EQ(next_directory(root_only), "");
}

TEST(StructureStore, FindsTheHighestSlotForADrive) {
    StructureState state;
    // Slot 4 also has drive C but is marked unused, so 3 is the answer. Slots count from 1, which
    // leaves 0 free to mean none.
    for (const auto& [slot, drive] : {std::pair{1, 'C'}, {2, 'D'}, {3, 'C'}, {4, 'C'}}) {
        state.active_structure = slot;
        clear_structure(active(state), drive);
        mark_slot(state, slot, slot != 4);
    }
    EXPECT_EQ(find_structure_for_drive(state, 'C'), 3);
    EXPECT_EQ(find_structure_for_drive(state, 'D'), 2);
    EXPECT_EQ(find_structure_for_drive(state, 'E'), 0);
}

TEST(StructureStore, FreeSlotIsTheLowestUnusedOrNone) {
    StructureState state;
    EXPECT_EQ(free_structure_slot(state), 1);
    mark_slot(state, 1, true);
    mark_slot(state, 3, true);
    EXPECT_EQ(free_structure_slot(state), 2);
    for (int slot = 1; slot <= structure_slots; ++slot) mark_slot(state, slot, true);
    EXPECT_EQ(free_structure_slot(state), 0);
}

TEST(StructureStore, DroppingReleasesOnlyThatSlotAndCanBeRepeated) {
    StructureState state = state_with(2, 'D', {"D:\\", "D:\\X\\"});
    state.active_structure = 1;
    clear_structure(active(state), 'C');
    insert_directory(state, "C:\\");
    mark_slot(state, 1, true);

    drop_structure(state, 2);
    EXPECT_TRUE(structure_in_slot(state, 2).directories.empty());
    // A plain clear() would empty the vector but keep its allocation; capacity 0 shows that the
    // memory went too.
    EXPECT_EQ(structure_in_slot(state, 2).directories.capacity(), 0u);
    EXPECT_TRUE(state.slot_in_use[1]) << "the caller clears the flag";
    drop_structure(state, 2);
    EXPECT_TRUE(structure_in_slot(state, 2).directories.empty());
    EXPECT_EQ(structure_in_slot(state, 1).directories, (Paths{"C:\\"}));
}

TEST(StructureStore, SearchNeverLooksInTheRoot) {
    const test_trees::FakeTree tree = {
        {"C:\\", {{"PKZIP.EXE", 32}, {"A", 16}, {"B", 16}}},
        {"C:\\A\\", {{"TOOL.EXE", 32}}},
        {"C:\\B\\", {{"TOOL.EXE", 32}}},
    };
    StructureState state;
    scan_into_structure(active(state), 'C', test_trees::fake_search(tree));
    EXPECT_EQ(active(state).cursor, 0);
    EXPECT_EQ(active(state).widest_path, 5);
    EXPECT_EQ(active(state).page_lines[0], "C:\\");

    const DirectorySearch search = test_trees::fake_search(tree);
    EXPECT_EQ(search_structure(state, search, "PKZIP.EXE", 32), "");
    // Both subdirectories hold TOOL.EXE; B wins because the walk begins at the last path.
    EXPECT_EQ(search_structure(state, search, "TOOL.EXE", 32), "C:\\B\\TOOL.EXE");
}

}  // namespace
}  // namespace goby
