#include "lists/exclude_list.h"

#include "lists/list_file.h"
#include "names/environment.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr std::string_view default_exclude_file = "GOBY.EXL";
constexpr std::string_view exclude_extension = ".EXL";

std::string with_exclude_extension(std::string name) {
    if (name.find('.') == std::string::npos) name += exclude_extension;
    return upper_case(name);
}

// A read that fails part-way ends like the end of the file: what was read stays.
void read_entries(Dos& dos, DosFile& file, ExcludeList& exclude_list) {
    std::size_t next = 0;
    std::string line;
    while (next < exclude_list.size() && !dos.at_end(file)) {
        if (!dos.read_line(file, line).ok()) break;
        if (!line.empty()) exclude_list[next++] = upper_case(line);
    }
}

}  // namespace

std::string load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                              std::string_view current_path, bool at_start,
                              std::string_view name) {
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
    read_entries(dos, file, exclude_list);
    dos.close(file);
    return file_name;
}

bool write_exclude_file(Screen& screen, const ExcludeList& exclude_list, std::string_view file_name) {
    Dos& dos = screen.machine.dos();
    DosFile file;
    DosResult result = dos.create(file_name, file, true);
    for (const Text<255>& mask : exclude_list) {
        if (result.ok() && !mask.empty()) result = dos.write_line(file, mask);
    }
    if (file.is_open()) {
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    if (!result.ok()) show_creation_error(screen, file_name);
    return result.ok();
}

}  // namespace goby
