#pragma once

#include "structures/structure_store.h"

namespace goby {

struct Screen;

// The menu of the five slots under a question the caller has put in the message box;
// takes the box away. Gives the line chosen with Enter, or the active slot for Esc:
// either may be a slot not in use.
int choose_structure_slot(Screen& screen, const StructureState& state);

// Ctrl-F4: asks for a drive; makes its structure active, or scans it into a free slot
// (or one the user gives up when all five are in use). Gives the new active slot. Esc
// during the scan ends it with the directories found.
int new_structure(Screen& screen, StructureState& state);
// All five slots in use: asks which to replace and frees it. Esc gives up the active
// one. Gives the freed slot, or 0.
int replace_structure(Screen& screen, StructureState& state);
// Ctrl-F5: removes a structure the user chooses; slot 1 is never removed.
void remove_structure(Screen& screen, StructureState& state);
// Ctrl-F6: gives the new active slot, the old one when the line chosen is not in use.
int select_structure(Screen& screen, const StructureState& state);
// Alt-F4: gives the new structures_on; switching on scans the current drive into the
// active slot when that slot is empty; Esc ends that scan as Ctrl-F4's.
bool toggle_structures(Screen& screen, StructureState& state);
// Alt-1..Alt-5 select that slot when it is in use; Alt-6..Alt-0 only beep.
int select_structure_by_key(Screen& screen, const StructureState& state, int key);

}  // namespace goby
