#include "names/search.h"

#include <optional>

#include "names/paths.h"
#include "platform/dos/dos.h"
#include "platform/text.h"
#include "screen/dialog.h"

namespace goby {

namespace {

// The name of the first entry matching pattern, as the directory search reports it.
std::optional<std::string> first_match(Dos& dos, std::string_view pattern, std::uint8_t attr) {
    SearchRec rec;
    if (dos.find_first(pattern, attr, rec) != dos_ok) return std::nullopt;
    return rec.name;
}

std::string found_in(Dos& dos, std::string_view directory, std::string_view name,
                     std::uint8_t attr) {
    const std::string dir = add_backslash(directory);
    const std::optional<std::string> found = first_match(dos, dir + std::string(name), attr);
    return found ? cut(dir + *found) : std::string();
}

}  // namespace

std::string search_along(Dos& dos, std::string_view search_list, std::string_view name,
                         std::uint8_t attr) {
    std::string list(search_list);
    do {
        const std::string found = found_in(dos, first_path_entry(list), name, attr);
        if (!found.empty()) return found;
        list = drop_path_entry(list);
    } while (!list.empty());
    return {};
}

std::string search_file(Dos& dos, std::string_view name, std::string_view directory,
                        std::uint8_t attr) {
    if (has_path(name)) {
        const std::optional<std::string> found = first_match(dos, name, attr);
        return found ? cut(split_path(name).directory + *found) : std::string();
    }
    const std::string base = directory.empty() ? dos.current_directory(0) : std::string(directory);
    const std::string found = found_in(dos, base, name, attr);
    if (!found.empty()) return found;
    // PATH as it is now, not as it was at start.
    return search_along(dos, dos.env("PATH").value_or(std::string()), name, attr);
}

std::string check_file(Dos& dos, std::string_view name) {
    const std::optional<std::string> found = first_match(dos, name, search_attribute);
    return found ? cut(upper_case(directory_part(name)) + *found) : std::string();
}

std::string find_file(const SearchPlaces& places, std::string_view name,
                      std::string_view default_extension, std::string_view directory) {
    if (name.empty()) return {};
    std::string full(name);
    if (full.find('.') == std::string::npos) full += default_extension;
    full = upper_case(full);
    if (has_path(full)) return check_file(places.dos, full);
    std::string found = search_file(places.dos, full, directory, search_attribute);
    if (found.empty() && places.structure_search) {
        found = places.structure_search(full, search_attribute);
    }
    return found;
}

std::string find_program(const SearchPlaces& places, std::string_view name,
                         std::string_view program_mask) {
    if (name.empty()) name = program_mask;
    if (name.find('.') != std::string_view::npos) {
        return find_file(places, name, "", places.current_path);
    }
    std::string found = find_file(places, name, ".COM", places.current_path);
    if (found.empty()) found = find_file(places, name, ".EXE", places.current_path);
    return found;
}

std::string find_own_program(Dos& dos, std::string_view name) {
    if (dos.current_directory(own_programs_drive).empty()) return "";
    return search_file(dos, "Y:\\" + std::string(name), "", search_attribute);
}

std::string find_editor(Screen& screen, const SearchPlaces& places, std::string_view name) {
    const std::string editor = upper_case(name);
    if (editor.empty() || editor == "SHELL" || editor.starts_with('%')) return editor;
    const std::string found = find_program(places, editor, "");
    if (!found.empty()) return found;
    show_message(screen, "No files found with matching specs..." + editor, 1000, 15, 1000);
    return editor;
}

}  // namespace goby
