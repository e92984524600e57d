/*
 * Draws the fixed parts of the main screen: the header box, the current path and the panel frames.
 * The archive line has its own function, because commands that change the archive name or format
 * redraw it alone.
 */
#include "shell/main_screen.h"

#include <string>

#include "archiver/archiver_table.h"
#include "filelist/change_directory.h"
#include "filelist/file_view.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "shell/goby.h"

namespace goby {

namespace {

// With a three-letter extension the fixed words of the archive line take 22 characters, which
// leaves 33 for the name before the cut.
constexpr std::size_t header_text_capacity = 55;

std::string header_text(std::string text) {
    return text.substr(0, header_text_capacity);
}

}  // namespace

void draw_main_screen(Goby& goby) {
    Screen& s = goby.screen;
    draw_box(s, 1, 1, 80, 6, box_double, colour_red, colour_cyan);
    write_centered(s, 1, 25, 2, header_text("<F1>  Help Menu"));
    write_centered(s, 26, 52, 2, header_text(sort_key_label(goby.files.sort_order)));
    write_centered(s, 53, 80, 2, header_text("<F3>   Zip settings"));
    show_current_path(s, goby.current_path);
    write_at(s, 52, 4, "Files found:  ");
    show_archive_line(goby);
    for (const Rect& p : panel_table) {
        draw_box(s, p.left, p.top, p.right, p.bottom, box_single, colour_light_blue, colour_cyan);
    }
    park_cursor(s);
}

void show_archive_line(Goby& goby) {
    Screen& s = goby.screen;
    // The line is centred, so a shorter one would leave both ends of the former line standing.
    blank_cells(s, 2, 5, 77);
    const std::string line = "Make/Update " + std::string(archive_extension(goby.archiver_index)) +
                             " file: " + shown_value(goby.settings.archive_name, shown_none);
    write_centered(s, 1, 80, 5, header_text(line));
    park_cursor(s);
}

}  // namespace goby
