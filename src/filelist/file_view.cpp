#include "filelist/file_view.h"

#include <algorithm>

#include "filelist/file_list.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int first_row = 8;

const Rect& panel(int number) {
    return panel_table[static_cast<std::size_t>(number - 1)];
}

int screen_row(int panel_row) {
    return first_row - 1 + panel_row;
}

// The bar on panel row r of the current panel, or on row 1 for r = 0.
int put_bar(Screen& screen, const FileListState& files, int key, int row) {
    const Rect& p = panel(files.current_panel);
    return move_bar(screen, key, row, p.left, p.right, first_row, panel_rows, colour_yellow,
                    colour_blue);
}

void put_indicator(Screen& screen, int panel_number, int panel_row, std::uint8_t ch) {
    const int left = panel(panel_number).left;
    put_char(screen, left + 1, screen_row(panel_row), ch);
    put_char(screen, left + 2, screen_row(panel_row), ch);
}

int panel_of(int k) {
    return (k - 1) / panel_rows + 1;
}
int row_of(int k) {
    return (k - 1) % panel_rows + 1;
}

FileEntry& page_entry(FileListState& files, int k) {
    return shown_ordering(files)[files.page_first + static_cast<std::size_t>(k - 1)];
}

void set_page(FileListState& files, std::size_t first) {
    const std::size_t size = shown_ordering(files).size();
    files.page_first = std::min(first, size);
    files.page_count =
        static_cast<int>(std::min<std::size_t>(page_capacity, size - files.page_first));
}

std::string full_name(const FileListState& files, const FileEntry& entry) {
    return files.list.directory.str() + entry.name.str();
}

// A file held already, under whatever spelling, is not added again: the archiver would
// get it twice and the bytes would count twice.
void mark_entry(Screen& screen, FileListState& files, FileEntry& entry) {
    Dos& dos = screen.machine.dos();
    if (find_mark(dos, files.marks, entry.name, files.list.directory) == 0) {
        if (!add_mark(files.marks, entry.name, files.list.directory)) {
            show_mark_list_full(screen);
            return;
        }
        files.marked_bytes += file_size(dos, full_name(files, entry));
    }
    entry.marked = 1;
    put_indicator(screen, files.current_panel, files.bar_row, mark_indicator);
}

// Only this file's mark goes: a file of the same name elsewhere stays marked.
void unmark_entry(Screen& screen, FileListState& files, FileEntry& entry) {
    entry.marked = 0;
    // A flag with no mark behind it is cleared too, so no indicator is left that lies.
    put_indicator(screen, files.current_panel, files.bar_row, ' ');
    Dos& dos = screen.machine.dos();
    const int index = find_mark(dos, files.marks, entry.name, files.list.directory);
    if (index == 0) return;
    remove_mark(files.marks, index);
    // A mark loaded from a list added no bytes; the total never goes below nothing.
    files.marked_bytes =
        std::max<std::int64_t>(0, files.marked_bytes - file_size(dos, full_name(files, entry)));
}

}  // namespace

void show_mark_list_full(Screen& screen) {
    show_message(screen, "Mark list is full", 300, 50, 2000);
}

std::string_view sort_names(int sort_order) {
    return sort_order == sort_by_name ? "extension" : "name";
}

std::string sort_key_label(int sort_order) {
    return "<F2>   Sort by " + std::string(sort_names(sort_order));
}

void show_first_page(Screen& screen, FileListState& files) {
    set_page(files, 0);
    draw_page(screen, files);
}

void show_next_page(Screen& screen, FileListState& files) {
    const std::size_t end = files.page_first + static_cast<std::size_t>(files.page_count);
    if (files.page_count == 0 || end >= shown_ordering(files).size()) {
        show_first_page(screen, files);
        return;
    }
    set_page(files, end);
    draw_page(screen, files);
}

void show_previous_page(Screen& screen, FileListState& files) {
    const std::size_t size = shown_ordering(files).size();
    constexpr auto full_page = static_cast<std::size_t>(page_capacity);
    if (files.page_count == 0 || (files.page_first != 0 && files.page_first < full_page)) {
        show_first_page(screen, files);
        return;
    }
    if (files.page_first == 0) {
        set_page(files, size - std::min(size, full_page));
    } else {
        set_page(files, files.page_first - full_page);
    }
    draw_page(screen, files);
}

void draw_page(Screen& screen, FileListState& files) {
    clear_panels(screen);
    for (int k = 1; k <= files.page_count; ++k) {
        const FileEntry& entry = page_entry(files, k);
        write_at(screen, panel(panel_of(k)).left + 5, screen_row(row_of(k)), entry.name);
        if (entry.marked == 1) put_indicator(screen, panel_of(k), row_of(k), mark_indicator);
    }
    park_cursor(screen);
}

void show_mark_indicators(Screen& screen, FileListState& files, bool show) {
    for (int k = 1; k <= files.page_count; ++k) {
        if (page_entry(files, k).marked != 1) continue;
        put_indicator(screen, panel_of(k), row_of(k), show ? mark_indicator : ' ');
    }
}

FileEntry* entry_under_bar(FileListState& files) {
    const int k = (files.current_panel - 1) * panel_rows + files.bar_row;
    return k > files.page_count ? nullptr : &page_entry(files, k);
}

void toggle_mark(Screen& screen, FileListState& files) {
    FileEntry* entry = entry_under_bar(files);
    if (entry == nullptr) {
        beep(screen, 300, 50, 0);
        return;
    }
    if (entry->marked == 0) {
        mark_entry(screen, files, *entry);
    } else {
        unmark_entry(screen, files, *entry);
    }
}

void list_cursor_key(Screen& screen, FileListState& files, int key) {
    switch (key) {
        case key_up:
        case key_down:
            files.bar_row = put_bar(screen, files, key, files.bar_row);
            break;
        case key_left:
        case key_right: {
            const Rect& p = panel(files.current_panel);
            clear_bar(screen, files.bar_row, p.left, p.right, first_row);
            files.current_panel =
                key == key_left ? (files.current_panel + 1) % 3 + 1 : files.current_panel % 3 + 1;
            files.bar_row = put_bar(screen, files, 0, -files.bar_row);
            break;
        }
        case key_pgup:
        case key_pgdn:
            if (key == key_pgup) {
                show_previous_page(screen, files);
            } else {
                show_next_page(screen, files);
            }
            files.bar_row = put_bar(screen, files, 0, 0);
            break;
        default:
            break;
    }
    screen.last_key = 0;
}

int resort(Screen& screen, FileListState& files) {
    files.sort_order = files.sort_order == sort_by_name ? sort_by_extension : sort_by_name;
    put_in_order(files.list, files.sort_order);
    refresh_marks(screen.machine.dos(), files.marks, files.list.directory, shown_ordering(files));
    files.current_panel = 1;
    show_first_page(screen, files);
    write_centered(screen, 26, 52, 2, std::string(31, ' '));
    write_centered(screen, 26, 52, 2, sort_key_label(files.sort_order));
    files.bar_row = put_bar(screen, files, 0, 0);
    park_cursor(screen);
    return files.sort_order;
}

}  // namespace goby
