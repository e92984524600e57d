#include "filelist/change_directory.h"

#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "structures/structure_store.h"
#include "structures/tree_browser.h"

namespace goby {

namespace {

// The room row 4 leaves between the frame and "Files found:".
constexpr std::size_t current_path_width = 25;
constexpr int count_column = 66, count_row = 4;
constexpr int first_panel_row = 8;

// The path typed or chosen; empty when the user gave none.
std::string ask_new_path(Screen& screen, StructureState& structures) {
    if (structures.structures_on) return browse_structure(screen, active(structures));
    std::string answer;
    if (!prompt_input(screen, "New Path: ", answer)) return {};
    answer = upper_case(answer);
    // A blank would split the path wherever it is handed to a program.
    if (!name_accepted(screen, answer, text_capacity)) return {};
    return answer;
}

// Paths of up to three characters (a root, \, a short name) pass unchecked. The
// search also finds ordinary files, so a file's name passes too; a wildcard names no
// one directory and never does.
bool path_found(Dos& dos, const std::string& path) {
    if (has_wildcard(path)) return false;
    SearchRec rec;
    return path.size() <= 3 || dos.find_first(path, attr_directory, rec) == dos_ok;
}

void show_not_found(Screen& screen, const std::string& path) {
    Machine& m = screen.machine;
    open_message_box(screen);
    m.tone_on(500);
    write_text(screen, fitted_message("Path " + path + " not found!!"));
    park_cursor(screen);
    m.tone_off();
    m.delay(1540);
    restore_screen(screen, 2);
}

void show_no_files(Screen& screen, FileListState& files) {
    Machine& m = screen.machine;
    m.tone_on(300);
    open_message_box(screen);
    write_text(screen, "No files found with matching specs...");
    park_cursor(screen);
    m.tone_off();
    m.delay(1500);
    restore_screen(screen, 2);
    write_at(screen, count_column, count_row, std::string(11, ' '));
    write_at(screen, count_column, count_row, "0");
    clear_panels(screen);
    files.files_found = 0;
}

}  // namespace

void show_current_path(Screen& screen, std::string_view path) {
    const std::string text = "Current path: " + shown_path(path, current_path_width);
    blank_cells(screen, 2, 4, 39);
    // Centred between columns 1 and 40, except a text too long to be centred there
    // without covering the frame.
    if (text.size() > 37) {
        write_at(screen, 2, 4, text);
    } else {
        write_centered(screen, 1, 40, 4, text);
    }
}

std::string change_directory(Screen& screen, FileListState& files, StructureState& structures,
                             std::string_view current_path) {
    std::string path = ask_new_path(screen, structures);
    park_cursor(screen);
    if (path.empty()) return std::string(current_path);
    if (path.back() == '\\') path.pop_back();
    if (path.size() == 2 && path[1] == ':') path += '\\';
    if (!path_found(screen.machine.dos(), path)) {
        show_not_found(screen, path);
        return std::string(current_path);
    }

    clear_file_list(files);
    show_status(screen, "Reading and sorting directory");
    files.current_panel = 1;
    path = add_backslash(path);
    if (read_directory(files, screen, path)) {
        show_first_page(screen, files);
    } else {
        files.list.directory = path;
        show_no_files(screen, files);
    }
    show_status(screen, "Arrows-highlight  <Return>-mark  <F9> Execute ");
    show_current_path(screen, path);
    const Rect& panel = panel_table[0];
    files.bar_row = move_bar(screen, 0, 0, panel.left, panel.right, first_panel_row, panel_rows,
                             colour_yellow, colour_blue);
    park_cursor(screen);
    return path;
}

}  // namespace goby
