#include "filelist/batch_marking.h"

#include <optional>
#include <string>

#include "archiver/archiver_table.h"
#include "filelist/file_view.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr std::uint8_t colour_green = 2;
constexpr std::string_view default_mask = "*.*";

// The slot window: columns 20..60, slot i on row i + 3.
constexpr int slots_left = 20;
constexpr int slots_right = 60;
constexpr int slots_top = 4;
constexpr int slot_column = 21;
constexpr int slot_cells = 39;
// A value shown centred stays clear of the number at its left ("20. ").
constexpr std::size_t slot_shown_width = 31;

int slot_row(int index) {
    return index + 3;
}

// A typed mask as the search and the stored entries take it: with current_path in
// front when it names no directory, upper-cased; empty after the refusal message.
std::string full_mask(Screen& screen, std::string_view typed, std::string_view current_path) {
    std::string mask =
        has_path(typed) ? std::string(typed) : std::string(current_path) + std::string(typed);
    if (!name_accepted(screen, mask, text_capacity)) return "";
    return upper_case(mask);
}

// The question of both batch commands; the mask to search for, or nothing when the
// command stops. Alt-F5 goes on after any key but Esc, Alt-F6 only after Enter.
std::optional<std::string> ask_batch_mask(Screen& screen, std::string_view prompt, bool enter_only,
                                          std::string_view current_path) {
    open_message_box(screen);
    write_text(screen, std::string(prompt) + "'" + std::string(default_mask) + "'  ");
    std::string answer;
    line_edit(screen, answer);
    restore_screen(screen, 2);
    park_cursor(screen);
    const bool stopped = enter_only ? screen.last_key != key_enter : screen.last_key == key_esc;
    if (stopped) return std::nullopt;
    if (answer.empty()) answer = default_mask;
    std::string mask = full_mask(screen, answer, current_path);
    if (mask.empty()) return std::nullopt;
    return mask;
}

void show_no_files_found(Screen& screen) {
    show_message(screen, "No files found with matching specs...", 500, 15, 1000);
}

void show_batch_result(Screen& screen, int count, std::int64_t marked_bytes, int archiver_index) {
    save_screen(screen, 1);
    draw_box(screen, 20, 10, 60, 14, box_double, colour_blue, colour_cyan);
    write_at(screen, 22, 11, "Total files found: " + std::to_string(count));
    write_at(screen, 22, 12,
             "Total bytes to " + std::string(archive_extension(archiver_index)) + ": " +
                 std::to_string(marked_bytes));
    write_centered(screen, 20, 56, 13, "Press any key to continue...");
    park_cursor(screen);
    get_key(screen);
    restore_screen(screen, 1);
}

void write_slot(Screen& screen, int index, std::string_view value) {
    const int row = slot_row(index);
    blank_cells(screen, slot_column, row, slot_cells);
    write_at(screen, slot_column, row, std::to_string(index) + ".");
    write_centered(screen, slots_left, slots_right, row, shown_path(value, slot_shown_width));
}

int put_slot_bar(Screen& screen, int key, int bar) {
    return move_bar(screen, key, bar, slots_left, slots_right, slots_top, wildcard_capacity,
                    colour_yellow, colour_blue);
}

}  // namespace

void mark_batch(Screen& screen, FileListState& files, std::string_view current_path,
                int archiver_index) {
    const std::optional<std::string> mask =
        ask_batch_mask(screen, "Mark what? Default=", false, current_path);
    screen.last_key = 0;
    if (!mask) return;
    Dos& dos = screen.machine.dos();
    SearchRec rec;
    if (dos.find_first(*mask, attr_archive, rec) != dos_ok) {
        show_no_files_found(screen);
        return;
    }
    const std::string directory = directory_part(*mask);
    // The path of each file found, its directory resolved once. A search gives each
    // name once, so what it marks need not be looked up again.
    std::string path = marked_path(dos, "", directory);
    const std::size_t directory_size = path.size();
    MarkedPaths held(dos, files.marks);
    // Only files of the directory shown show marked.
    const bool shown = same_directory(dos, directory, files.list.directory);
    int count = 0;
    do {
        // A second entry would count the bytes twice and give the archiver the name twice.
        path.replace(directory_size, std::string::npos, rec.name);
        if (held.find_mark(path) == 0) {
            if (!add_mark(files.marks, rec.name, directory)) {
                show_mark_list_full(screen);
                break;
            }
            files.marked_bytes += rec.size;
        }
        if (shown) set_marked(files.list, rec.name, 1);
        ++count;
    } while (dos.find_next(rec) == dos_ok);
    show_mark_indicators(screen, files, true);
    show_batch_result(screen, count, files.marked_bytes, archiver_index);
    screen.last_key = 0;
}

void unmark_batch(Screen& screen, FileListState& files, std::string_view current_path,
                  int archiver_index) {
    const std::optional<std::string> mask =
        ask_batch_mask(screen, "UnMark what? Default=", true, current_path);
    screen.last_key = 0;
    if (!mask) return;
    show_mark_indicators(screen, files, false);
    Dos& dos = screen.machine.dos();
    SearchRec rec;
    if (dos.find_first(*mask, attr_archive, rec) != dos_ok) {
        show_no_files_found(screen);
        show_mark_indicators(screen, files, true);
        return;
    }
    // The path of each file found, its directory resolved once.
    const std::string directory = directory_part(*mask);
    std::string path = marked_path(dos, "", directory);
    const std::size_t directory_size = path.size();
    MarkedPaths held(dos, files.marks);
    const bool shown = same_directory(dos, directory, files.list.directory);
    int count = 0;
    do {
        path.replace(directory_size, std::string::npos, rec.name);
        const int index = held.find_mark(path);
        if (shown) set_marked(files.list, rec.name, 0);
        if (index == 0) continue;
        remove_mark(files.marks, index);
        held.removed(index);
        ++count;
        files.marked_bytes -= rec.size;
    } while (dos.find_next(rec) == dos_ok);
    if (files.marked_bytes < 0) files.marked_bytes = 0;
    show_mark_indicators(screen, files, true);
    show_batch_result(screen, count, files.marked_bytes, archiver_index);
    screen.last_key = 0;
}

void edit_wildcards(Screen& screen, WildcardList& wildcards, std::string_view current_path) {
    edit_mask_slots(screen, wildcards, current_path, "any wildcards:");
}

void edit_mask_slots(Screen& screen, MaskSlots& slots, std::string_view current_path,
                     std::string_view heading) {
    draw_box(screen, slots_left, 1, slots_right, 24, box_double, colour_green, colour_cyan);
    write_centered(screen, slots_left, slots_right, 2, "Change or insert");
    write_centered(screen, slots_left, slots_right, 3, heading);
    for (int i = 1; i <= wildcard_capacity; ++i)
        write_slot(screen, i, slots[static_cast<std::size_t>(i - 1)]);
    park_cursor(screen);
    int bar = put_slot_bar(screen, 0, 0);
    do {
        while (!key_waiting(screen)) {
        }
        get_key(screen);
        if (cursor_pad_keys.contains(screen.last_key)) {
            bar = put_slot_bar(screen, screen.last_key, bar);
        } else if (screen.last_key == key_enter) {
            auto& slot = slots[static_cast<std::size_t>(bar - 1)];
            slot = edit_wildcard(screen, bar, slot, current_path);
            park_cursor(screen);
            bar = put_slot_bar(screen, 0, bar);
        }
    } while (screen.last_key != key_esc);
    screen.last_key = 0;
}

std::string edit_wildcard(Screen& screen, int index, std::string_view old_value,
                          std::string_view current_path) {
    const int row = slot_row(index);
    blank_cells(screen, slot_column, row, slot_cells);
    write_at(screen, slot_column, row, "?: ");
    std::string answer;
    line_edit(screen, answer, false, slot_column + slot_cells - 1);
    std::string value(old_value);
    if (screen.last_key != key_esc) {
        // An answer ended by a cursor-pad key is empty, and clears the slot too.
        value = answer.empty() ? "" : full_mask(screen, answer, current_path);
        if (!answer.empty() && value.empty()) value = old_value;  // refused: the slot stays
    }
    write_slot(screen, index, value);
    screen.last_key = 0;
    park_cursor(screen);
    return value;
}

}  // namespace goby
