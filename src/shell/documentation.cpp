/*
 * Finds the documentation file and shows it on the console page by page. show_documentation gets
 * the name from find_documentation, opens the file, hands it to page_file and closes it; if either
 * of the first two steps fails, it offers the menus instead.
 */
#include "shell/documentation.h"

#include "archiver/run_program.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos/dos.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/goby.h"

namespace goby {

namespace {

constexpr std::string_view documentation_pattern = "GOBY*.DOC";
constexpr int page_lines = 22;

// Without a terminal the whole file is written and nothing waits.
void page_file(Goby& goby, DosFile& file) {
    Screen& screen = goby.screen;
    Machine& machine = goby.machine;
    Dos& dos = machine.dos();
    const bool waits = machine.has_terminal();
    clear_console(machine);
    int line_counter = 1;
    std::string line;
    while (!dos.at_end(file)) {
        // A line too long for a list is still text: its start is shown.
        const DosResult read = dos.read_line(file, line);
        // Any other read error ends the paging, since at_end might then never turn true.
        if (!read.ok() && read.code != dos_invalid_data) break;
        write_line(screen, line);
        ++line_counter;
        if (!waits || line_counter <= page_lines) continue;
        write_line(screen, "");
        press_any_key(screen, goby.archiver, false);
        // The key that ended the pause is kept in the archiver state, so it is copied here before
        // the Esc test.
        screen.last_key = goby.archiver.pause_key;
        line_counter = 1;
        clear_console(machine);
        if (screen.last_key == key_esc) break;
    }
}

}  // namespace

std::string find_documentation(Dos& dos, std::string_view current_path) {
    std::string found = search_file(dos, documentation_pattern, current_path, search_attribute);
    if (!found.empty()) return found;
    const std::string data_directory = dos.data_directory();
    if (data_directory.empty()) return {};
    return check_file(dos, add_backslash(data_directory) + std::string(documentation_pattern));
}

bool show_documentation(Goby& goby) {
    Screen& screen = goby.screen;
    Dos& dos = goby.machine.dos();
    const std::string name = find_documentation(dos, goby.current_path);
    screen.last_key = 0;
    DosFile file;
    // The empty name is tested first, so open is not tried without a name.
    if (name.empty() || !dos.open(name, file).ok()) {
        write_line(screen, "");
        write_line(screen, "File GOBY*.doc not found.");
        write_line(screen, "Press <RETURN> for GOBY menus");
        screen.last_key = read_key(screen);
        return screen.last_key == key_enter;
    }
    page_file(goby, file);
    // Both ways out of page_file, the end of the loop and a break, come back here, so the file is
    // closed once.
    dos.close(file);
    return false;
}

}  // namespace goby
