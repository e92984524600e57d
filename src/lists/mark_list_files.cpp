#include "lists/mark_list_files.h"

#include <utility>
#include <vector>

#include "archiver/run_program.h"
#include "filelist/file_view.h"
#include "lists/list_file.h"
#include "names/environment.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr char end_of_file_mark = 26;  // Ctrl-Z, which some editors append
constexpr int view_rows = 20;
constexpr int view_top_row = 4;
constexpr int view_lines_per_screen = 2 * view_rows;

// Whether a mark holds the line whole: split_path cuts a directory or a name past 255.
bool fits_a_mark(std::string_view line) {
    const SplitPath parts = split_path(line);
    return parts.directory.size() + parts.file.size() == line.size();
}

// The lines of an open list file up to its end or its first Ctrl-Z. A line that a mark
// cannot hold whole is passed over, never cut into another name; the first such line
// is kept in too_long for the message.
struct ListLines {
    Dos& dos;
    DosFile& file;
    bool ended = false;
    bool failed = false;
    std::string too_long{};

    bool next(std::string& line) {
        while (!ended) {
            // at_end answers true for a failed read as well; the read after it tells which.
            const bool at_end = dos.at_end(file);
            const DosResult read = dos.read_line(file, line);
            bool whole = read.ok();
            if (!whole && read.code != dos_invalid_data) {
                failed = ended = true;
                return false;
            }
            if (at_end && line.empty()) {
                ended = true;
                return false;
            }
            if (const auto mark = line.find(end_of_file_mark); mark != std::string::npos) {
                // The file ends here, so a CR before the mark ends the line as at the end.
                line.resize(mark);
                if (line.ends_with('\r')) line.pop_back();
                ended = whole = true;
            }
            if (whole && fits_a_mark(line)) return true;
            if (too_long.empty()) too_long = line;
        }
        return false;
    }
};

void show_cannot_open(Screen& screen, std::string_view name) {
    show_message(screen, "Cannot open " + std::string(name), 500, 0, 1500);
}

void show_read_error(Screen& screen, std::string_view name) {
    show_message(screen, "Error reading " + std::string(name), 300, 0, 1500);
}

bool is_command_processor(std::string_view editor_global) {
    return editor_global.empty() || editor_global == "SHELL";
}

void clear_marked_flags(Ordering& ordering) {
    for (FileEntry& entry : ordering) entry.marked = 0;
}

// The mark list becomes the file's lines, upper-cased; the files of the directory
// shown that they name show as marked. A file that cannot be opened changes nothing.
void read_back_marks(Screen& screen, FileListState& files, std::string_view list_name,
                     std::string_view current_path) {
    Dos& dos = screen.machine.dos();
    DosFile file;
    if (!dos.open(list_name, file).ok()) {
        show_cannot_open(screen, list_name);
        return;
    }
    show_mark_indicators(screen, files, false);
    clear_marked_flags(files.list.ordering);
    files.marks = {};
    MarkedPaths held(dos, files.marks);
    ListLines lines{dos, file};
    for (std::string line; lines.next(line);) {
        const SplitPath parts = split_path(upper_case(line, list_line_capacity));
        if (parts.file.empty()) continue;
        // A file the editor left twice is held once.
        std::string path = marked_path(dos, parts.file, parts.directory);
        if (held.find_mark(path) != 0) continue;
        if (!add_mark(files.marks, parts.file, parts.directory)) {
            show_mark_list_full(screen);
            break;
        }
        held.added(std::move(path));
        if (same_directory(dos, parts.directory, current_path))
            set_marked(files.list, parts.file, 1);
    }
    dos.close(file);
    if (!lines.too_long.empty()) show_name_too_long(screen, lines.too_long);
    if (lines.failed) show_read_error(screen, list_name);
}

void draw_view_screen(Screen& screen) {
    screen.machine.clear_window();
    draw_box(screen, 1, 1, 79, 25, box_double, colour_yellow, colour_cyan);
    write_centered(screen, 1, 80, 2, "Files included for ZIPPING:");
}

void wait_on_view_screen(Screen& screen) {
    write_centered(screen, 1, 80, 24, "Hit any key to continue");
    park_cursor(screen);
    get_key(screen);
}

}  // namespace

std::string save_mark_list(Screen& screen, const FileListState& files, ListsState& lists,
                           std::string_view current_path) {
    if (lists.mark_list_name.empty()) {
        lists.mark_list_name = std::string(current_path) + std::string(proposed_list_name);
    }
    std::string answer = lists.mark_list_name.str();
    prompt_input(screen, "Name of list file to save to: Default=" + answer, answer);
    answer = upper_case(answer.empty() ? lists.mark_list_name.str() : answer);
    if (screen.last_key == key_esc) return answer;
    if (answer.find('.') == std::string::npos) answer += ".MRK";
    if (!name_accepted(screen, answer, text_capacity)) return lists.mark_list_name.str();
    lists.mark_list_name = answer;
    // A list the user saves stays, whatever its name.
    if (lock_list_file(screen, answer)) write_list_file(screen, files, lists);
    screen.machine.dos().end_list_hand_over(false);
    return answer;
}

std::string load_mark_list(Screen& screen, FileListState& files, const SearchPlaces& places) {
    std::string answer;
    const bool given = prompt_input(screen, "Name of list file to load: ", answer);
    answer = upper_case(answer);
    if (!given || answer.empty()) return {};
    std::string found = find_file(places, answer, ".mrk", places.current_path);
    // F5 writes a bare name in the working directory, which the search above passes
    // by once another directory is shown.
    if (found.empty()) found = find_file(places, answer, ".mrk", "");
    Dos& dos = screen.machine.dos();
    DosFile file;
    if (found.empty() || !dos.open(found, file).ok()) {
        show_cannot_open(screen, answer);
        return {};
    }
    bool whole = true;
    MarkedPaths held(dos, files.marks);
    ListLines lines{dos, file};
    for (std::string line; lines.next(line);) {
        const SplitPath parts = split_path(line);
        if (parts.file.empty()) continue;
        std::string path = marked_path(dos, parts.file, parts.directory);
        if (held.find_mark(path) != 0) continue;
        if (!add_mark(files.marks, parts.file, parts.directory)) {
            show_mark_list_full(screen);
            whole = false;
            break;
        }
        held.added(std::move(path));
        if (same_directory(dos, parts.directory, files.list.directory))
            set_marked(files.list, parts.file, 1);
    }
    dos.close(file);
    if (!lines.too_long.empty()) {
        show_name_too_long(screen, lines.too_long);
        whole = false;
    }
    if (lines.failed) {
        show_read_error(screen, found);
        whole = false;
    }
    show_mark_indicators(screen, files, false);
    show_mark_indicators(screen, files, true);
    return whole ? found : std::string();
}

void view_mark_list(Screen& screen, const FileListState& files) {
    std::vector<std::string> lines;
    for (const auto& mask : files.wildcards) {
        if (!mask.empty()) lines.push_back(mask.str());
    }
    for (int i = 0; i < files.marks.mark_count; ++i) {
        const MarkEntry& mark = files.marks.entries[static_cast<std::size_t>(i)];
        lines.push_back(mark.directory.str() + mark.name.str());
    }
    draw_view_screen(screen);
    int slot = 0;
    for (const std::string& line : lines) {
        // Long paths keep their ends in view; the columns are 39 and 36 wide.
        const bool first_column = slot < view_rows;
        write_at(screen, first_column ? 3 : 43, view_top_row + slot % view_rows,
                 shown_path(line, first_column ? 39 : 36));
        if (++slot == view_lines_per_screen) {
            wait_on_view_screen(screen);
            draw_view_screen(screen);
            slot = 0;
        }
    }
    wait_on_view_screen(screen);
    screen.last_key = 0;
}

void edit_mark_list(Screen& screen, ArchiverState& archiver, FileListState& files,
                    ListsState& lists, std::string_view current_path,
                    std::string_view editor_global, std::string_view comspec) {
    save_screen(screen, 1);
    // The editor's list is held for the length of its run, and read back.
    const ListHandOver hand_over(screen.machine.dos(), lists);
    const std::string name = lists.mark_list_name.empty() ? std::string(temporary_list_name)
                                                          : lists.mark_list_name.str();
    const std::string argument =
        lock_list_file(screen, name) ? write_list_file(screen, files, lists) : std::string();
    if (argument.empty()) {
        park_cursor(screen);
        return;
    }
    const std::string list_name = argument.substr(2);
    Dos& dos = screen.machine.dos();
    const bool shell = is_command_processor(editor_global);
    const std::string program = shell ? std::string(comspec) : editor_program(dos, editor_global);

    clear_for_run(screen);
    const int error_code = run_program(screen, program, shell ? "" : list_name);
    report_run(screen, archiver, error_code, OutcomeOrder::error_then_empty);
    restore_after_run(screen);

    read_back_marks(screen, files, list_name, current_path);
    dos.end_list_hand_over(lists.list_file_is_temporary);
    show_mark_indicators(screen, files, true);
    park_cursor(screen);
}

void ask_editor_name(Screen& screen, const SearchPlaces& places, Text<255>& editor_global,
                     Text<25>& editor_name) {
    std::string answer = editor_global.str();
    const bool given = prompt_input(
        screen, "Editor file name: Default= " + shown_value(editor_global, shown_none), answer);
    park_cursor(screen);
    const std::string found = find_editor(screen, places, given ? answer : editor_global.str());
    screen.last_key = 0;
    if (!name_accepted(screen, found, editor_name.capacity())) return;
    editor_global = found;
    editor_name = found;
}

}  // namespace goby
