/*
 * Keeps scanned directory lists in numbered slots and walks them by position. Position -1, the
 * head, closes a list into a ring, and an empty list is the head alone. Inserting, looking up and
 * the downward walk work on the active slot's list, which must stay sorted for the binary
 * searches. The walk needs restart_directories before next_directory, because its place is kept in
 * the structure's own cursor.
 */
#include "structures/structure_store.h"

#include <algorithm>

namespace goby {

namespace {

// Slots count from 1, so slot 5 is array element 4. There is no range check here: a slot of 0
// would wrap to a huge index.
std::size_t slot_index(int slot) {
    return static_cast<std::size_t>(slot - 1);
}

bool valid_slot(int slot) {
    return slot >= 1 && slot <= structure_slots;
}

}  // namespace

Structure& structure_in_slot(StructureState& state, int slot) {
    return state.structure_store[slot_index(slot)];
}

const Structure& structure_in_slot(const StructureState& state, int slot) {
    return state.structure_store[slot_index(slot)];
}

Structure& active(StructureState& state) {
    return structure_in_slot(state, state.active_structure);
}

const Structure& active(const StructureState& state) {
    return structure_in_slot(state, state.active_structure);
}

bool active_slot_in_use(const StructureState& state) {
    return state.slot_in_use[slot_index(state.active_structure)];
}

void mark_slot(StructureState& state, int slot, bool in_use) {
    if (valid_slot(slot)) state.slot_in_use[slot_index(slot)] = in_use;
}

int first_position(const Structure& structure) {
    return structure.directories.empty() ? head_position : 0;
}

int last_position(const Structure& structure) {
    // An empty list gives 0 - 1 = -1, which is the head.
    return structure.directory_count() - 1;
}

int next_position(const Structure& structure, int position) {
    if (position == head_position) return first_position(structure);
    return position + 1 < structure.directory_count() ? position + 1 : head_position;
}

int previous_position(const Structure& structure, int position) {
    if (position == head_position) return last_position(structure);
    // Position 0 gives -1, again the head, so the first path needs no case of its own.
    return position - 1;
}

std::string_view path_at(const Structure& structure, int position) {
    if (position < 0 || position >= structure.directory_count()) return {};
    return structure.directories[static_cast<std::size_t>(position)];
}

void clear_structure(Structure& structure, char drive_letter) {
    structure.directories.clear();
    structure.cursor = head_position;
    structure.page_lines = {};
    structure.widest_path = 0;
    structure.drive_letter = drive_letter;
}

void insert_directory(StructureState& state, std::string_view path) {
    std::vector<std::string>& list = active(state).directories;
    // lower_bound gives the first path not below the new one, which is either its duplicate or the
    // place that keeps the order.
    const auto place = std::lower_bound(list.begin(), list.end(), path);
    if (place != list.end() && *place == path) return;
    list.insert(place, std::string(path));
}

bool directory_listed(const StructureState& state, std::string_view path) {
    const std::vector<std::string>& list = active(state).directories;
    return std::binary_search(list.begin(), list.end(), path);
}

int find_structure_for_drive(const StructureState& state, char drive_letter) {
    for (int slot = structure_slots; slot >= 1; --slot) {
        if (state.slot_in_use[slot_index(slot)] &&
            structure_in_slot(state, slot).drive_letter == drive_letter) {
            return slot;
        }
    }
    return 0;
}

int free_structure_slot(const StructureState& state) {
    for (int slot = 1; slot <= structure_slots; ++slot) {
        if (!state.slot_in_use[slot_index(slot)]) return slot;
    }
    return 0;
}

void drop_structure(StructureState& state, int slot) {
    if (!valid_slot(slot)) return;
    Structure& structure = structure_in_slot(state, slot);
    // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
    std::vector<std::string>().swap(structure.directories);
    structure.cursor = head_position;
}

void restart_directories(StructureState& state) {
    Structure& structure = active(state);
    structure.cursor = last_position(structure);
}

std::string next_directory(StructureState& state) {
    Structure& structure = active(state);
    if (structure.cursor == head_position) return {};
    std::string path(path_at(structure, structure.cursor));
    structure.cursor = previous_position(structure, structure.cursor);
    // The cursor has just left position 0, so the path read is the root and is held back. With
    // three paths the walk gives those at 2 and 1, then the empty text.
    if (structure.cursor == head_position) return {};
    return path;
}

}  // namespace goby
