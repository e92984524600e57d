/*
 * Finds an archive for the user in two ways. list_archives walks directories, gathers matching
 * files into pages of 15 and lets the bar pick one; locate_archive looks up a typed name through
 * find_file. The paging functions talk through screen.last_key: pick_from_page leaves the closing
 * key there, and show_page reads it to tell a choice, a cancel and a wish for more apart. The list
 * saves the screen in place 1 and the prompt gives back place 2, so each must restore its own.
 */
#include "structures/locate_archive.h"

#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr std::size_t search_list_capacity = 40;
constexpr int box_left = 20, box_top = 2, box_right = 60, box_bottom = 24;
// Line n of a page stands on row n + 4, so 15 lines take rows 5 to 19, clear of the bottom frame
// on row 24.
constexpr int first_line_row = 5;
// A line is written from column 22 and must stay inside the frame.
constexpr std::size_t line_width = box_right - 22 - 1;

bool ends_page(int key) {
    return key == key_enter || key == key_esc || key == key_pgdn;
}

// The directories of one Alt-F2 search, in turn; the empty text at the end.
class DirectoryWalk {
  public:
    explicit DirectoryWalk(ArchiveSearch search)
        : structures_(search.structures),
          use_structure_(active_slot_in_use(search.structures)),
          search_list_(search.start_search_path.substr(
              0, std::min(search.start_search_path.size(), search_list_capacity))) {
        // The position in the structure is kept in the shared state, not in this object, so it
        // must be rewound here and two walks over the same structure cannot run side by side.
        if (use_structure_) restart_directories(structures_);
    }

    // An empty PATH entry (";;") ends the walk there, as the end of the list does.
    std::string next() {
        if (use_structure_) return next_directory(structures_);
        // Each call takes the front entry and shortens the list: "C:\A;C:\B" gives C:\A, then
        // C:\B, then the empty text.
        std::string directory = first_path_entry(search_list_);
        search_list_ = drop_path_entry(search_list_);
        return directory;
    }

  private:
    StructureState& structures_;
    bool use_structure_;
    std::string search_list_;
};

enum class PageOutcome { chosen, cancelled, more };

PageOutcome show_page(Screen& screen, const ArchivePage& page, int count, std::string& result) {
    const int line = pick_from_page(screen, page, count);
    if (screen.last_key == key_enter) {
        // The line number counts from 1, the array from 0. The line means a choice only after
        // Enter, since pick_from_page gives 1 for the other keys too.
        result = page[static_cast<std::size_t>(line - 1)].str();
        return PageOutcome::chosen;
    }
    return screen.last_key == key_esc ? PageOutcome::cancelled : PageOutcome::more;
}

// Fills the page from the directories in turn; gives whether the search ended with a
// choice or a cancel, result holding the name chosen.
bool search_pages(Screen& screen, DirectoryWalk& walk, std::string_view mask, ArchivePage& page,
                  int& next_line, std::string& result) {
    // next_line is the first free line and belongs to the caller, so a page goes on filling across
    // directories and a part-filled one is still there when the walk ends.
    Dos& dos = screen.machine.dos();
    for (std::string directory = walk.next(); !directory.empty(); directory = walk.next()) {
        const std::string where = add_backslash(directory);
        SearchRec rec;
        for (int code = dos.find_first(where + std::string(mask), attr_archive, rec);
             code == dos_ok; code = dos.find_next(rec)) {
            page[static_cast<std::size_t>(next_line - 1)] = where + rec.name;
            // After the fifteenth file next_line is 16, which is also the count show_page wants:
            // one more than the lines in use.
            if (++next_line <= archive_page_lines) continue;
            const PageOutcome outcome = show_page(screen, page, next_line, result);
            if (outcome != PageOutcome::more) return true;
            // Old names stay in the array, but the count keeps lines not yet refilled from being
            // shown.
            next_line = 1;
        }
    }
    return false;
}

}  // namespace

int pick_from_page(Screen& screen, const ArchivePage& page, int count) {
    Machine& m = screen.machine;
    // The window is narrowed to the inside of the box so that clearing spares the frame and the
    // title on row 3, then widened again because the writes below use whole-screen positions.
    m.set_window(box_left + 1, box_top + 2, box_right - 1, box_bottom - 1);
    m.clear_window();
    m.set_window(1, 1, screen_columns, screen_rows);
    for (int i = 1; i < count; ++i) {
        // Only the text on screen is shortened, to 37 columns; the page keeps the whole name,
        // which is what a choice gives back.
        const std::string& line = page[static_cast<std::size_t>(i - 1)].str();
        if (!line.empty())
            write_at(screen, 22, i + first_line_row - 1, shown_path(line, line_width));
    }
    park_cursor(screen);
    int row = move_bar(screen, 0, 0, box_left, box_right, first_line_row, count - 1, colour_yellow,
                       colour_blue);
    // Cleared because the key that closed the page before, such as PgDn, would otherwise end this
    // one at once.
    screen.last_key = 0;
    while (!ends_page(screen.last_key)) {
        while (!key_waiting(screen)) {
        }
        get_key(screen);
        // PgDn closes the page, so it must not move the bar as well.
        if (cursor_pad_keys.contains(screen.last_key) && screen.last_key != key_pgdn) {
            row = move_bar(screen, screen.last_key, row, box_left, box_right, first_line_row,
                           count - 1, colour_yellow, colour_blue);
        }
    }
    return screen.last_key == key_enter ? row : 1;
}

std::string list_archives(Screen& screen, ArchiveSearch search, std::string_view mask) {
    screen.last_key = 0;
    std::string result;
    save_screen(screen, 1);
    draw_box(screen, box_left, box_top, box_right, box_bottom, box_double, colour_yellow,
             colour_cyan);
    write_centered(screen, box_left, box_right, box_top + 1, "Files " + std::string(mask) + ":");
    ArchivePage page{};
    int next_line = 1;
    DirectoryWalk walk(search);
    // Shows what is left over. With 20 files the first 15 were shown during the search and
    // next_line is 6 here; with exactly 15 it is back at 1 and no empty page appears.
    if (!search_pages(screen, walk, mask, page, next_line, result) && next_line != 1) {
        show_page(screen, page, next_line, result);
    }
    restore_screen(screen, 1);
    // Without a choice last_key keeps the closing key, or the 0 set at the top when no file
    // matched.
    if (!result.empty()) screen.last_key = 0;
    return result;
}

std::string choose_archive(Screen& screen, ArchiveSearch search, std::string_view extension,
                           std::string_view current_name) {
    std::string chosen = list_archives(screen, search, "*." + std::string(extension));
    screen.last_key = 0;
    return chosen.empty() ? std::string(current_name) : chosen;
}

std::string locate_archive(Screen& screen, const SearchPlaces& places, std::string_view extension,
                           std::string_view current_name) {
    // The name offered stands after the question, so typing replaces it and
    // Backspace edits it.
    std::string answer(current_name);
    const bool entered =
        prompt_input(screen, "Locate " + std::string(extension) + " file: " + answer, answer);
    restore_screen(screen, 2);
    // Esc is tested first: it keeps the current name, whereas Enter on an empty answer clears it.
    if (screen.last_key == key_esc) return std::string(current_name);
    if (screen.last_key == key_enter && !entered) return "";
    const std::string default_extension = "." + std::string(extension);
    std::string found = find_file(places, answer, default_extension, places.current_path);
    // F9 makes an archive named without a directory in the working directory, which
    // the search above passes by once another directory is shown.
    if (found.empty()) found = find_file(places, answer, default_extension, "");
    // The message is held by the beep's last argument before the screen comes back; the current
    // name then stays as it was.
    if (found.empty()) {
        open_message_box(screen);
        write_text(screen, "No files found with matching specs...");
        park_cursor(screen);
        beep(screen, 500, 15, 1000);
        restore_screen(screen, 2);
        return std::string(current_name);
    }
    return found;
}

}  // namespace goby
