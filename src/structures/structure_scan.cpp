/*
 * Fills one structure from a scan of a drive, and finds a file by trying the stored directories of
 * the active structure. Both use the structure's cursor: the scan leaves it on the first path,
 * while a search starts it again from the last.
 */
#include "structures/structure_scan.h"

#include <algorithm>

namespace goby {

namespace {

int widest(const std::vector<std::string>& paths) {
    std::size_t width = 0;
    for (const std::string& path : paths) width = std::max(width, path.size());
    return static_cast<int>(width);
}

}  // namespace

void scan_into_structure(Structure& structure, char drive_letter, const DirectorySearch& search,
                         const ScanStop& stop, const ReadAhead& read_ahead) {
    const std::string root = std::string(1, drive_letter) + ":\\";
    structure.page_lines[0] = root;
    structure.directories = scan_directory_tree(root, search, stop, read_ahead);
    // This must follow the assignment of directories, since an empty list gives the head and not
    // 0.
    structure.cursor = first_position(structure);
    structure.widest_path = widest(structure.directories);
}

std::string search_structure(StructureState& state, const DirectorySearch& search,
                             std::string_view name, std::uint8_t attr) {
    restart_directories(state);
    for (std::string dir = next_directory(state); !dir.empty(); dir = next_directory(state)) {
        std::string found;
        search(dir + std::string(name), attr, [&](const FoundEntry& entry) {
            found = dir + std::string(entry.name);
            return false;
        });
        if (!found.empty()) return found;
    }
    return {};
}

}  // namespace goby
