/*
 * Loads, edits and saves the list of masks to exclude, kept in a fixed set of slots where an empty
 * one is unused. Loading settles the file name first, through environment variables, the default
 * name, the extension and a wildcard search, and only then reads lines into the slots. The named
 * save and the temporary file share one writer and differ in how the file is created and what
 * happens after a failure. The functions that ask the user return the exclude file name to keep,
 * which is the old one when the request is given up or fails.
 */
#include "lists/exclude_list.h"

#include <type_traits>
#include <utility>

#include "archiver/run_program.h"
#include "filelist/batch_marking.h"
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

static_assert(std::is_same_v<ExcludeList, MaskSlots>, "the exclude list is edited as mask slots");

constexpr std::string_view default_exclude_file = "GOBY.EXL";
constexpr std::string_view exclude_extension = ".EXL";
constexpr int temporary_exclude_names = 10000;  // LUMA0000.EXL to LUMA9999.EXL

// Gives "work" as WORK.EXL, while "work.txt" becomes WORK.TXT, since a name with a dot keeps what
// it has. A lone "*" becomes *.EXL and so still counts as a wildcard for the callers.
std::string with_exclude_extension(std::string name) {
    if (name.find('.') == std::string::npos) name += exclude_extension;
    return upper_case(name);
}

// A read that fails part-way ends like the end of the file: what was read stays. A
// line too long for a slot is passed over, never cut into another mask; the first
// such line is given.
std::string read_entries(Dos& dos, DosFile& file, ExcludeList& exclude_list) {
    // Counts filled slots, not lines: blank and overlong lines do not advance it, so the masks
    // read stand together from the first slot. Reading stops when the slots are full, even if the
    // file goes on.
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

// The non-empty entries in order, one line each, into the file just created (as
// created says), which is then closed.
DosResult write_entries(Dos& dos, DosFile& file, DosResult created,
                        const ExcludeList& exclude_list) {
    // A failed creation passes straight through: no line is written, and the file is not open to
    // be closed.
    DosResult result = std::move(created);
    for (const auto& mask : exclude_list) {
        if (result.ok() && !mask.empty()) result = dos.write_line(file, mask);
    }
    if (file.is_open()) {
        // The file is closed even after a failed write. A failure in closing counts as well, but
        // an earlier one is kept as the result.
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    return result;
}

}  // namespace

std::string load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                              std::string_view current_path, bool at_start, std::string_view name) {
    Dos& dos = screen.machine.dos();
    std::string file_name(name);
    // The lookups chain: if GBXL holds MYLIST and MYLIST is itself a set variable, the value of
    // MYLIST names the file. The default comes after both, so it also covers a variable whose
    // value is empty.
    if (at_start && env_is_set(dos, "GBXL")) file_name = env_value(dos, "GBXL");
    if (env_is_set(dos, file_name)) file_name = env_value(dos, file_name);
    if (file_name.empty()) file_name = default_exclude_file;
    file_name = with_exclude_extension(file_name);
    if (has_wildcard(file_name)) {
        file_name = search_file(dos, file_name, current_path, search_attribute);
        if (file_name.empty()) return "";
    }
    DosFile file;
    // The list stays as it was when the file does not open, yet the name is still returned. Only a
    // wildcard without a match gives the empty text.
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
    const DosResult result =
        write_entries(dos, file, dos.create(file_name, file, Creation::safe_save), exclude_list);
    if (!result.ok()) show_creation_error(screen, file_name);
    return result.ok();
}

std::string temporary_exclude_name(int number) {
    // The remainder keeps the number to four digits, so the padding count below cannot go under
    // zero: 37 becomes 0037, and 12345 becomes 2345.
    std::string number_text = std::to_string(number % temporary_exclude_names);
    number_text.insert(0, 4 - number_text.size(), '0');
    return "LUMA" + number_text + std::string(exclude_extension);
}

bool write_temporary_exclude_file(Screen& screen, const ExcludeList& exclude_list,
                                  std::string& file_name) {
    Dos& dos = screen.machine.dos();
    DosFile file;
    // Starts as "file exists" so that the loop makes its first try. Only that code leads to the
    // next number; success or any other error ends the search, as does running out of names.
    DosResult created{dos_file_exists, {}};
    for (int n = 0; n < temporary_exclude_names && created.code == dos_file_exists; ++n) {
        file_name = temporary_exclude_name(n);
        created = dos.create(file_name, file, Creation::fresh);
    }
    const DosResult result = write_entries(dos, file, created, exclude_list);
    // Erased only if this call created it, so a file that already held the name is left alone.
    // write_entries has closed it by now.
    if (created.ok() && !result.ok()) dos.erase(file_name);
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
    // The load is told it is not at the start, so GBXL does not override the name typed here.
    if (load_exclude_list(screen, exclude_list, current_path, false, answer).empty()) {
        return std::string(exclude_file_name);
    }
    // The answer is kept as typed, so a variable or a wildcard is resolved afresh if the name is
    // loaded again.
    return answer;
}

void edit_exclude_list(Screen& screen, ExcludeList& exclude_list, std::string_view current_path) {
    // The edit window is drawn over the screen; the same slot number must be used to save and to
    // restore.
    save_screen(screen, 1);
    edit_mask_slots(screen, exclude_list, current_path, "any excludes:");
    restore_screen(screen, 1);
}

std::string ask_save_exclude_list(Screen& screen, const ExcludeList& exclude_list,
                                  const SearchPlaces& places, std::string_view exclude_file_name) {
    const std::string current(exclude_file_name);
    std::string answer = current;
    prompt_input(screen, "Exclude file name: Default=" + current, answer);
    // Esc is told from the last key, since the answer was filled with the current name beforehand.
    // This must precede the tests of the answer.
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
        // An unset variable ends the save before a file is touched. For a set one, its value names
        // the file to write, while the reference itself is the name given back, unless the value
        // holds a wildcard.
        if (!env_is_set(places.dos, answer)) return current;
        new_name = answer;
        file_name = env_value(places.dos, answer);
    } else {
        file_name = answer;
    }
    // Reached with no name when the answer is empty and there is no current file, or when the
    // variable's value is empty; nothing is written then.
    if (file_name.empty()) return current;
    file_name = with_exclude_extension(file_name);
    if (has_wildcard(file_name)) {
        // A wildcard can only pick a file that exists, so without a match there is no name to
        // write to.
        file_name = find_file(places, file_name, "", places.current_path);
        if (file_name.empty()) return current;
        new_name = file_name;
    }
    // Nothing was saved, so the name stays as it was.
    if (!write_exclude_file(screen, exclude_list, file_name)) return current;
    return new_name;
}

}  // namespace goby
