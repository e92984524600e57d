#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "structures/directory_scan.h"
#include "structures/structure_store.h"

namespace goby {

// Scans the tree of drive_letter:\ into the structure (a drive that cannot be read
// gives its root alone); the cursor ends on the root and the widest path is set.
void scan_into_structure(Structure& structure, char drive_letter, const DirectorySearch& search,
                         const ScanStop& stop = {}, const ReadAhead& read_ahead = {});

// The full name of the first file matching name (wildcards allowed) with the
// attribute mask in the active structure's directories, the last path first; the
// root is never searched. Empty when nothing matches.
std::string search_structure(StructureState& state, const DirectorySearch& search,
                             std::string_view name, std::uint8_t attr);

}  // namespace goby
