#include "lists/exclude_list.h"

#include <type_traits>

#include "archiver/run_program.h"
#include "filelist/batch_marking.h"
#include "lists/list_file.h"
#include "names/environment.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

static_assert(std::is_same_v<ExcludeList, MaskSlots>, "the exclude list is edited as mask slots");

constexpr std::string_view default_exclude_file = "GOBY.EXL";
constexpr std::string_view exclude_extension = ".EXL";

std::string with_exclude_extension(std::string name) {
    if (name.find('.') == std::string::npos) name += exclude_extension;
    return upper_case(name);
}

// A read that fails part-way ends like the end of the file: what was read stays. A
// line too long for a slot is passed over, never cut into another mask; the first
// such line is given.
std::string read_entries(Dos& dos, DosFile& file, ExcludeList& exclude_list) {
    std::size_t next = 0;
    std::string line, too_long;
    while (next < exclude_list.size() && !dos.at_end(file)) {
        const DosResult read = dos.read_line(file, line);
        if (read.code == dos_invalid_data) {
            if (too_long.empty()) too_long = line;
            continue;
        }
        if (!read.ok()) break;
        if (!line.empty()) exclude_list[next++] = upper_case(line, list_line_capacity);
    }
    return too_long;
}

}  // namespace

std::string load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                              std::string_view current_path, bool at_start, std::string_view name) {
    Dos& dos = screen.machine.dos();
    std::string file_name(name);
    if (at_start && env_is_set(dos, "GBXL")) file_name = env_value(dos, "GBXL");
    if (env_is_set(dos, file_name)) file_name = env_value(dos, file_name);
    if (file_name.empty()) file_name = default_exclude_file;
    file_name = with_exclude_extension(file_name);
    if (has_wildcard(file_name)) {
        file_name = search_file(dos, file_name, current_path, search_attribute);
        if (file_name.empty()) return "";
    }
    DosFile file;
    if (!dos.open(file_name, file).ok()) return file_name;
    const std::string too_long = read_entries(dos, file, exclude_list);
    dos.close(file);
    // Before text mode, at the start, a message box cannot be shown.
    if (!too_long.empty() && at_start) write_line(screen, "Name too long: " + too_long);
    if (!too_long.empty() && !at_start) show_name_too_long(screen, too_long);
    return file_name;
}

bool write_exclude_file(Screen& screen, const ExcludeList& exclude_list,
                        std::string_view file_name) {
    Dos& dos = screen.machine.dos();
    DosFile file;
    DosResult result = dos.create(file_name, file, true);
    for (const auto& mask : exclude_list) {
        if (result.ok() && !mask.empty()) result = dos.write_line(file, mask);
    }
    if (file.is_open()) {
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    if (!result.ok()) show_creation_error(screen, file_name);
    return result.ok();
}

std::string ask_load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                                  std::string_view current_path,
                                  std::string_view exclude_file_name) {
    std::string answer;
    if (!prompt_input(screen, "Load which exclude file? ", answer))
        return std::string(exclude_file_name);
    if (!name_accepted(screen, answer, text_capacity)) return std::string(exclude_file_name);
    if (load_exclude_list(screen, exclude_list, current_path, false, answer).empty()) {
        return std::string(exclude_file_name);
    }
    return answer;
}

void edit_exclude_list(Screen& screen, ExcludeList& exclude_list, std::string_view current_path) {
    save_screen(screen, 1);
    edit_mask_slots(screen, exclude_list, current_path, "any excludes:");
    restore_screen(screen, 1);
}

std::string ask_save_exclude_list(Screen& screen, const ExcludeList& exclude_list,
                                  const SearchPlaces& places, std::string_view exclude_file_name) {
    const std::string current(exclude_file_name);
    std::string answer = current;
    prompt_input(screen, "Exclude file name: Default=" + current, answer);
    if (screen.last_key == key_esc) return current;
    // One blank switches the exclude file off.
    if (answer == " ") return "";
    std::string new_name = current;
    std::string file_name;
    if (answer.empty()) {
        file_name = current;
    } else if (!name_accepted(screen, answer, text_capacity)) {
        return current;
    } else if (is_env_reference(answer)) {
        if (!env_is_set(places.dos, answer)) return current;
        new_name = answer;
        file_name = env_value(places.dos, answer);
    } else {
        file_name = answer;
    }
    if (file_name.empty()) return current;
    file_name = with_exclude_extension(file_name);
    if (has_wildcard(file_name)) {
        file_name = find_file(places, file_name, "", places.current_path);
        if (file_name.empty()) return current;
        new_name = file_name;
    }
    // Nothing was saved, so the name stays as it was.
    if (!write_exclude_file(screen, exclude_list, file_name)) return current;
    return new_name;
}

}  // namespace goby
