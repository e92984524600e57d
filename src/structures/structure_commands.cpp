/*
 * Carries out the user's commands on the five structure slots, which are numbered from 1. A
 * command opens its question in the message box, and choose_structure_slot draws the menu under
 * it, reads the choice and takes both away. The select functions only give a slot number and leave
 * the state alone, so their caller has to store it; new_structure, remove_structure and
 * toggle_structures change the state themselves. Scans fill whichever slot is active, so
 * active_structure must be set before one starts.
 */
#include "structures/structure_commands.h"

#include <string>

#include "names/paths.h"
#include "names/start_values.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "structures/drive_structure.h"

namespace goby {

namespace {

constexpr std::uint8_t colour_green = 2;
constexpr int menu_left = 45, menu_top = 10, menu_right = 55, menu_bottom = 16;
constexpr int first_slot_row = menu_top + 1;
constexpr std::string_view key_hint = "Arrows-highlight  <Return>-mark  <F9> Execute ";

// Takes a slot number of any value, so callers can pass a computed one without checking its range
// first.
bool in_use(const StructureState& state, int slot) {
    return slot >= 1 && slot <= structure_slots &&
           state.slot_in_use[static_cast<std::size_t>(slot - 1)];
}

std::string root_of(char drive_letter) {
    return std::string(1, drive_letter) + ":\\";
}

// The drive the active slot holds; a slot never used holds none, so the current
// drive stands in for it.
char shown_drive_letter(const Screen& screen, const StructureState& state) {
    const char letter = active(state).drive_letter;
    if (letter != 0) return letter;
    // "@" comes just before "A", so drive 3 gives "C".
    return static_cast<char>('@' + screen.machine.dos().current_drive());
}

// The active slot, marked in use, scanned afresh for the drive (0: the current one).
// Esc ends the scan with what it found, as at start-up, and goes no further.
void scan_into_active_slot(Screen& screen, StructureState& state, int drive) {
    Dos& dos = screen.machine.dos();
    // Marked before the scan, so the slot counts as in use even if Esc leaves only part of the
    // drive in it.
    mark_slot(state, state.active_structure, true);
    init_structure(state, dos, drive);
    build_structure(state, dos, drive, esc_ends_scan(screen.machine));
}

void open_question(Screen& screen, std::string_view question, bool with_beep) {
    open_message_box(screen);
    write_text(screen, question);
    if (with_beep) beep(screen, 1500, 15, 0);
}

}  // namespace

int choose_structure_slot(Screen& screen, const StructureState& state) {
    draw_box(screen, menu_left, menu_top, menu_right, menu_bottom, box_double, colour_green,
             colour_cyan);
    for (int slot = 1; slot <= structure_slots; ++slot) {
        // An empty slot leaves its row blank but keeps its place, so the line under the bar is the
        // slot number: slot 1 on row 11, slot 5 on row 15. The bar can therefore stop on a blank
        // row, and callers must test the result with in_use.
        if (!in_use(state, slot)) continue;
        write_centered(screen, menu_left, menu_right, menu_top + slot,
                       root_of(structure_in_slot(state, slot).drive_letter));
    }
    park_cursor(screen);
    int line = move_bar(screen, 0, 0, menu_left, menu_right, first_slot_row, structure_slots,
                        colour_yellow, colour_blue);
    // A key left from the command that opened the menu must not close it.
    screen.last_key = 0;
    while (screen.last_key != key_enter && screen.last_key != key_esc) {
        if (!key_waiting(screen)) continue;
        get_key(screen);
        if (cursor_pad_keys.contains(screen.last_key)) {
            line = move_bar(screen, screen.last_key, line, menu_left, menu_right, first_slot_row,
                            structure_slots, colour_yellow, colour_blue);
        }
    }
    restore_screen(screen, 2);
    return screen.last_key == key_enter ? line : state.active_structure;
}

int new_structure(Screen& screen, StructureState& state) {
    const std::string drive_text = std::string(1, shown_drive_letter(screen, state)) + ":";
    std::string answer = drive_text;
    const bool answered = prompt_input(screen, "Current disk structure=" + drive_text, answer);
    restore_screen(screen, 2);
    screen.last_key = 0;
    if (!answered) return state.active_structure;

    // Only the first character counts, so "d", "D:" and "d:\work" all mean drive D.
    const char letter = upper_case(answer).front();
    // Only a letter names a drive; "@" would stand for the current one under another name.
    if (letter < 'A' || letter > 'Z') return state.active_structure;
    // A drive already held is made active as it stands, without a new scan, so this command does
    // not put one drive into two slots.
    if (const int held = find_structure_for_drive(state, letter); held != 0) {
        state.active_structure = held;
        return held;
    }
    const int drive = letter - '@';
    // Checked before a slot is looked for, so a drive that cannot be used never costs the user a
    // structure. The number is the distance from "@": "C" gives 3.
    if (!drive_usable(screen.machine.dos(), drive)) return state.active_structure;

    int slot = free_structure_slot(state);
    // Reached only with no slot free. replace_structure empties the slot it gives, and 0 from it
    // leaves the active structure unchanged.
    if (slot == 0) slot = replace_structure(screen, state);
    if (slot == 0) return state.active_structure;
    // Must come before the scan, which would otherwise overwrite the structure active until now.
    state.active_structure = slot;
    Machine& m = screen.machine;
    m.set_text_attr(attr_normal | attr_blink);
    show_status(screen, "Obtaining directory structure");
    m.set_text_attr(attr_normal);
    scan_into_active_slot(screen, state, drive);
    show_status(screen, key_hint);
    return state.active_structure;
}

int replace_structure(Screen& screen, StructureState& state) {
    open_question(screen, "5 structures already active...Replace?", false);
    const int slot = choose_structure_slot(screen, state);
    if (!in_use(state, slot)) return 0;
    // The contents are dropped and the mark cleared together, so that the slot is free for the
    // scan that follows.
    drop_structure(state, slot);
    mark_slot(state, slot, false);
    return slot;
}

void remove_structure(Screen& screen, StructureState& state) {
    open_question(screen, "Remove which directory structure?", true);
    const int slot = choose_structure_slot(screen, state);
    // Slot 1 is kept because it is what the active structure falls back to when its own slot is
    // removed.
    if (slot == 1) return;
    if (in_use(state, slot)) {
        drop_structure(state, slot);
        mark_slot(state, slot, false);
    }
    if (slot == state.active_structure) state.active_structure = 1;
}

int select_structure(Screen& screen, const StructureState& state) {
    open_question(screen, "Which structure do you want active?", true);
    const int slot = choose_structure_slot(screen, state);
    return in_use(state, slot) ? slot : state.active_structure;
}

bool toggle_structures(Screen& screen, StructureState& state) {
    Machine& m = screen.machine;
    if (state.structures_on) {
        // Switching off touches no slot, so switching on again finds the active structure still
        // filled and needs no scan.
        state.structures_on = false;
        show_status(screen, "Directory structure inactive.");
    } else {
        state.structures_on = true;
        if (active_slot_in_use(state)) {
            show_status(screen, "Directory structure active.");
        } else {
            m.set_text_attr(attr_normal | attr_blink);
            show_status(screen, "Obtaining directory structure.");
            beep(screen, 500, 25, 0);
            scan_into_active_slot(screen, state, 0);
            // The blinking attribute was set for the notice only and must be put back before the
            // key hint is written.
            m.set_text_attr(attr_normal);
        }
    }
    beep(screen, 750, 25, 750);
    show_status(screen, key_hint);
    return state.structures_on;
}

int select_structure_by_key(Screen& screen, const StructureState& state, int key) {
    beep(screen, 1550, 15, 0);
    // Alt-1 has scan code 120, so 120 - 119 gives slot 1 and 124 gives slot 5. Codes 125 to 129
    // give 6 to 10, which in_use refuses, and the active slot is kept.
    const int slot = (key & 0xFF) - 119;
    return in_use(state, slot) ? slot : state.active_structure;
}

}  // namespace goby
