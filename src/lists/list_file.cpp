#include "lists/list_file.h"

#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

void show_creation_error(Screen& screen, std::string_view name) {
    // The tone sounds only while the text is written; the pause holds the message.
    show_message(screen, "Error in creation of: " + std::string(name), 300, 0, 1500);
}

bool lock_list_file(Screen& screen, std::string_view name) {
    Dos& dos = screen.machine.dos();
    HostLock::Try got = dos.lock_list_file(name);
    if (got == HostLock::Try::busy) {
        open_message_box(screen);
        write_text(screen, fitted_message("Waiting for another run on " + std::string(name) +
                                          "  <ESC>--EXITS"));
        park_cursor(screen);
        while ((got = dos.lock_list_file(name)) == HostLock::Try::busy) {
            if (key_waiting(screen) && read_key(screen) == key_esc) break;
            screen.machine.delay(100);
        }
        restore_screen(screen, 2);
        park_cursor(screen);
    }
    if (got == HostLock::Try::failed) show_creation_error(screen, name);
    return got == HostLock::Try::held;
}

std::string write_list_file(Screen& screen, const FileListState& files, ListsState& lists) {
    const std::string name = lists.mark_list_name.empty() ? std::string(temporary_list_name)
                                                          : lists.mark_list_name.str();
    Dos& dos = screen.machine.dos();
    DosFile file;
    const bool temporary = name == temporary_list_name;
    DosResult result =
        dos.create(name, file, temporary ? Creation::own_temporary : Creation::safe_save);
    for (int i = 0; result.ok() && i < files.marks.mark_count; ++i) {
        const MarkEntry& mark = files.marks.entries[static_cast<std::size_t>(i)];
        result = dos.write_line(file, mark.directory.str() + mark.name.str());
    }
    for (const auto& mask : files.wildcards) {
        if (result.ok() && !mask.empty()) result = dos.write_line(file, mask);
    }
    if (file.is_open()) {
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    if (!result.ok()) {
        show_creation_error(screen, name);
        return "";
    }
    lists.list_file_is_temporary = temporary;
    dos.list_file_written(temporary);
    return " @" + name;
}

}  // namespace goby
