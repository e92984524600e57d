/*
 * Turns arbitrary bytes into checks on the settings record and on the two list readers, aborting
 * through require when a property breaks. The settings check decodes the bytes as they come, then
 * repairs them into a sound record and demands that it survives a round trip. The list check
 * writes the same bytes out as an exclude list and as a mark list, loads both over a headless
 * machine and compares the marks with a separate model of the line rules. A failed require does
 * not return, so later steps may rely on what earlier ones established.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "fuzz/properties.h"
#include "lists/exclude_list.h"
#include "lists/mark_list_files.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "settings/settings_codec.h"
#include "support/keys.h"

namespace goby::fuzz {

namespace {

// Where each text field of the record starts (its length byte) and its capacity.
struct TextField {
    std::size_t offset;
    std::size_t capacity;
};
constexpr TextField text_fields[] = {{25, 25}, {51, 25}, {77, 25}, {103, 25}, {129, 30}, {161, 10}};
// The range takes in the length byte at 161 and the ten characters up to 171; the end is
// exclusive.
constexpr std::size_t password_offset = 161, password_end = 172;
constexpr std::size_t view_brief = 173, view_technical = 174, first_sort = 177, sort_count = 6;
constexpr std::size_t compression = 160, move_mode = 183, archiver_index = 184;

bool is_text_byte(std::size_t at) {
    for (const TextField& f : text_fields) {
        // The upper bound is included because the length byte comes on top of the capacity: the
        // field at 25 covers 25 to 50, and the next one starts at 51.
        if (at >= f.offset && at <= f.offset + f.capacity) return true;
    }
    return false;
}

// Any bytes made into a record that is whole and sound: lengths within capacity with
// the rest zero, flags 0 or 1, one sort flag, the index 1..5.
SettingsBytes sound_record(Bytes data) {
    SettingsBytes bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < data.size(); ++i) bytes[i] = data[i];
    // This has to come before the steps below, which put values above 1 into some of these bytes.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (!is_text_byte(at)) bytes[at] &= 1;
    }
    for (const TextField& f : text_fields) {
        // A length byte of 200 in a field of 25 becomes 200 % 26 = 18; for the field at 25 the
        // bytes 44 to 50 are then cleared.
        const std::size_t length = bytes[f.offset] % (f.capacity + 1);
        bytes[f.offset] = static_cast<std::uint8_t>(length);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1 + length),
                  bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1 + f.capacity), 0);
    }
    const std::uint8_t seed = data.empty() ? 0 : data[0];
    // A first byte of 13 gives compression 3, move mode 1, the sort flag at 178 and archiver index
    // 4.
    bytes[compression] = static_cast<std::uint8_t>(seed % 5);
    bytes[move_mode] = static_cast<std::uint8_t>(seed % 3);
    bytes[view_technical] = bytes[view_brief] == 0 ? 1 : 0;
    for (std::size_t k = 0; k < sort_count; ++k) bytes[first_sort + k] = k == seed % sort_count;
    bytes[archiver_index] = static_cast<std::uint8_t>(1 + seed % 5);
    bytes[archiver_index + 1] = 0;
    return bytes;
}

bool same_but_password(const SettingsBytes& a, const SettingsBytes& b) {
    for (std::size_t at = 0; at < a.size(); ++at) {
        // The password bytes may differ, so the round trip claims nothing about them.
        if (at >= password_offset && at < password_end) continue;
        if (a[at] != b[at]) return false;
    }
    return true;
}

// The lines of a list file as the reader must take them: each divided into directory
// and name, those without a name and those naming a file already taken (by its full DOS
// path, whatever the spelling) passed over, up to a Ctrl-Z among the 267 characters a
// line may hold. A longer line, or one with a directory or a name past 255, is passed
// over whole.
std::vector<std::string> model_list_entries(const Dos& dos, std::string_view text) {
    std::vector<std::string> entries;
    std::vector<std::string> taken;
    bool ended = false;
    while (!text.empty() && !ended) {
        const auto newline = text.find('\n');
        std::string line(text.substr(0, newline));
        // The CR goes before the length is measured, so 267 characters with CR LF still make a
        // whole line.
        if (line.ends_with('\r')) line.pop_back();
        bool whole = line.size() <= 267;
        line = line.substr(0, 267);
        if (const auto mark = line.find('\x1a'); mark != std::string::npos) {
            line.resize(mark);
            if (line.ends_with('\r')) line.pop_back();
            // What stands behind the Ctrl-Z does not count towards the length: a line of 300
            // characters with the mark at 100 is still whole, and it is the last one.
            ended = whole = true;
        }
        const SplitPath parts = split_path(line);
        const std::string entry = parts.directory + parts.file;
        const std::string path = marked_path(dos, parts.file, parts.directory);
        // The joined parts differ from the line when the split could not hold a directory or name
        // in full, which refuses the line.
        if (whole && entry == line && !parts.file.empty() &&
            std::find(taken.begin(), taken.end(), path) == taken.end()) {
            entries.push_back(entry);
            taken.push_back(path);
        }
        // Without this break a last line with no LF would loop for ever, since npos + 1 wraps to 0
        // and removes nothing.
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return entries;
}

void write_scratch_file(HeadlessMachine& machine, const char* name, Bytes data) {
    const std::string path = machine.scratch_root() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "the input file can be written");
    // Empty input still leaves an empty file behind, so the readers meet that case too.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

}  // namespace

void check_settings_record(Bytes data) {
    SettingsBytes raw{};
    // Input shorter than a record leaves the rest zero, and input beyond its size is ignored.
    std::copy_n(data.begin(), std::min(data.size(), raw.size()), raw.begin());
    const Settings read = decode_settings(raw, 1);
    require(read.archiver_index >= 1 && read.archiver_index <= 5, "the index names an archiver");
    require(read.compression_method <= 4 && read.move_mode <= 2, "steps stay in their tables");
    require(read.view_flag(2) == !read.view_flag(1), "Technical is the negation of Brief");
    const int sort = view_sort_index(read);
    require(sort >= 5 && sort <= 10, "the sort index names a sort label");

    const SettingsBytes sound = sound_record(data);
    require(same_but_password(encode_settings(decode_settings(sound, 1)), sound),
            "a sound record writes back to the same bytes");
}

void check_list_readers(Bytes data) {
    using namespace test_keys;
    HeadlessMachine machine;
    Screen screen{machine};
    init_screen(screen);
    machine.set_text_mode();

    write_scratch_file(machine, "FUZZ.EXL", data);
    ExcludeList exclude{};
    load_exclude_list(screen, exclude, "C:\\", false, "C:\\FUZZ.EXL");
    for (const auto& mask : exclude) {
        require(upper_case(mask, list_line_capacity) == mask.str(), "exclude masks are upper case");
        require(mask.str().find('\n') == std::string::npos, "a mask is one line");
    }

    write_scratch_file(machine, "FUZZ.MRK", data);
    FileListState files;
    init_file_list(files);
    // The name must be queued before the load, which asks for it and finds no other source of
    // keys.
    for (const KeyPress k : typed("C:\\FUZZ.MRK")) machine.push_key(k);
    machine.push_key(enter);
    SearchPlaces places{machine.dos(), "C:\\", {}};
    load_mark_list(screen, files, places);
    const std::vector<std::string> model = model_list_entries(
        machine.dos(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    require(files.marks.mark_count ==
                static_cast<int>(std::min<std::size_t>(model.size(), mark_capacity)),
            "every named line up to a Ctrl-Z is marked once, up to the list's capacity");
    for (int i = 0; i < files.marks.mark_count; ++i) {
        const MarkEntry& mark = files.marks.entries[static_cast<std::size_t>(i)];
        // The count check above has already bounded i by the model's size, so this index stays in
        // range.
        require(mark.directory.str() + mark.name.str() == model[static_cast<std::size_t>(i)],
                "the marks are the lines, in order");
    }
}

}  // namespace goby::fuzz
