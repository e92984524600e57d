#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "names/search.h"
#include "structures/directory_scan.h"
#include "structures/structure_store.h"

namespace goby {

class Dos;
class Machine;
struct Screen;

// The DOS directory search as a scan asks for it.
DirectorySearch dos_directory_search(Dos& dos);

// Drive numbers: 0 = the current drive, 1 = A, 3 = C.
// Empties the active slot for the drive, taking its letter from the drive's current
// directory as DOS reports it.
void init_structure(StructureState& state, const Dos& dos, int drive);
// Scans the drive into the active slot; stop may end the scan early.
void build_structure(StructureState& state, Dos& dos, int drive, const ScanStop& stop = {});
// Ends a scan when Esc is pressed, taking the Esc; other keys pressed meanwhile stay
// queued for after the scan. It looks at the keyboard without waiting.
ScanStop esc_ends_scan(Machine& machine);
std::string search_structure(StructureState& state, Dos& dos, std::string_view name,
                             std::uint8_t attr);

// The places the file searches look in, the active structure among them while its
// slot is in use (whether structures are switched on or not).
SearchPlaces search_places(StructureState& state, Dos& dos, std::string_view current_path);

// While structures are on: the blinking notice on the status line, then the current
// drive scanned into the active slot, which is marked in use. Esc ends the scan.
void scan_start_drive(Screen& screen, StructureState& state);

}  // namespace goby
