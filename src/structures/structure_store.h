#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace goby {

inline constexpr int structure_slots = 5;
inline constexpr std::size_t page_line_count = 16;  // line 0 and the 15 lines of a page

// A place in a structure's list: an index into its paths, or the head, which holds
// no directory and stands both before the first path and after the last.
inline constexpr int head_position = -1;

// The scanned directory tree of one drive. The paths stand in ascending byte order
// ("\" sorting after letters and digits), each once, the root first; every path ends
// in "\". A sorted array stands in for a linked list: the same order and walks, at a
// fraction of the memory and with a binary search for the duplicate test.
struct Structure {
    char drive_letter = 0;
    std::vector<std::string> directories;
    int cursor = head_position;
    std::array<Text<255>, page_line_count> page_lines{};
    int widest_path = 0;

    int directory_count() const { return static_cast<int>(directories.size()); }
};

// The five slots, which one is active, and whether structures are switched on.
// Slots are numbered 1 to 5.
struct StructureState {
    std::array<Structure, structure_slots> structure_store{};
    std::array<bool, structure_slots> slot_in_use{};
    int active_structure = 1;
    bool structures_on = true;
};

Structure& structure_in_slot(StructureState& state, int slot);
const Structure& structure_in_slot(const StructureState& state, int slot);
Structure& active(StructureState& state);
const Structure& active(const StructureState& state);
bool active_slot_in_use(const StructureState& state);
void mark_slot(StructureState& state, int slot, bool in_use);

// Walking a list: the head's next is the first path, the last path's next the head.
int first_position(const Structure& structure);
int last_position(const Structure& structure);
int next_position(const Structure& structure, int position);
int previous_position(const Structure& structure, int position);
// The path at a position; the empty text for the head.
std::string_view path_at(const Structure& structure, int position);

// Empties the active list and its page lines; the drive letter is set by the caller.
void clear_structure(Structure& structure, char drive_letter);
// Inserts the path in order into the active list unless it is already there.
void insert_directory(StructureState& state, std::string_view path);
bool directory_listed(const StructureState& state, std::string_view path);
// The highest-numbered slot in use holding that drive; 0 when none.
int find_structure_for_drive(const StructureState& state, char drive_letter);
// The lowest-numbered slot not in use; 0 when all five are in use.
int free_structure_slot(const StructureState& state);
// Releases the slot's list; the caller clears slot_in_use.
void drop_structure(StructureState& state, int slot);

// The walk over the active list from the last path down to the second; the root
// is never given. next_directory gives the empty text at the end.
void restart_directories(StructureState& state);
std::string next_directory(StructureState& state);

}  // namespace goby
