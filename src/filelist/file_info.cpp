#include "filelist/file_info.h"

#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr std::uint8_t colour_green = 2;
// Inside the frame of columns 10..70, after "Info on ".
constexpr std::size_t info_path_width = 69 - 11 + 1 - 8;

std::string field(std::uint32_t packed, int shift, std::uint32_t mask, std::uint32_t add = 0,
                  std::uint32_t times = 1) {
    return std::to_string(((packed >> shift) & mask) * times + add);
}

void draw_info_box(Screen& screen, const FileListState& files, const std::string& full_name,
                   const SearchRec& found, std::string_view extension) {
    const std::string ext(extension);
    draw_box(screen, 10, 10, 70, 20, box_double, colour_green, colour_cyan);
    write_centered(screen, 10, 70, 11, "Info on " + shown_path(full_name, info_path_width));
    write_at(screen, 12, 13, "Name: " + found.name);
    write_at(screen, 12, 14, "Size: " + std::to_string(found.size) + " bytes");
    write_at(screen, 12, 15, "Date: " + format_file_time(found.time));
    write_centered(screen, 20, 60, 17,
                   "Memory available:" + std::to_string(screen.machine.dos().free_memory()));
    write_centered(screen, 20, 60, 18,
                   "Total bytes to " + ext + " = " + std::to_string(files.marked_bytes) + " bytes");
    write_centered(screen, 20, 60, 19,
                   "Total files to " + ext + " = " + std::to_string(files.marks.mark_count));
}

}  // namespace

std::string format_file_time(std::uint32_t packed) {
    return field(packed, 21, 0x0F) + "/" + field(packed, 16, 0x1F) + "/" +
           field(packed, 25, 0x7F, 1980) + "   " + field(packed, 11, 0x1F) + ":" +
           field(packed, 5, 0x3F) + ":" + field(packed, 0, 0x1F, 0, 2);
}

void show_file_info(Screen& screen, FileListState& files, std::string_view extension) {
    save_screen(screen, 1);
    const FileEntry* entry = entry_under_bar(files);
    if (entry == nullptr) {
        beep(screen, 300, 50, 0);
        screen.last_key = 0;
        return;
    }
    const std::string full_name = files.list.directory.str() + entry->name.str();
    SearchRec found;
    if (screen.machine.dos().find_first(full_name, attr_archive, found) != dos_ok) {
        open_message_box(screen);
        write_text(screen, "Error in file info....");
        park_cursor(screen);
        beep(screen, 1000, 25, 1000);
        restore_screen(screen, 1);
        screen.last_key = 0;
        return;
    }
    draw_info_box(screen, files, full_name, found, extension);
    park_cursor(screen);
    read_key(screen);
    screen.last_key = 0;
    restore_screen(screen, 1);
}

}  // namespace goby
