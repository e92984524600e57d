#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace goby {

inline constexpr std::size_t settings_record_size = 186;
inline constexpr int option_slots = 20;
inline constexpr int view_label_count = 10;  // "Brief" .. "Size"
inline constexpr int view_sort_count = 6;    // "Date" .. "Size"

// Every choice that shapes an archiver line, in the order and with the capacities of
// the 186-byte configuration record; the record's codec is the one place that knows
// the byte layout. Flags are bools here: 0 off, anything else on.
struct Settings {
    std::array<bool, option_slots> option_on{};  // options 1..20 at [0..19]
    std::array<bool, 3> mask_attr{};             // Hidden, System, Read-only
    std::array<bool, 2> include_attr{};          // Hidden, System
    Text<25> editor_name;
    Text<25> archiver_program;
    Text<25> temp_path;
    Text<25> output_path;
    Text<30> archive_name;
    std::uint8_t compression_method = 1;  // 1..4
    Text<10> password;
    bool view_on = false;
    // The ten view flags in label order: brief, technical, comments, reverse, then
    // the six sort flags "Date" .. "Size". Exactly one sort flag is on.
    std::array<bool, view_label_count> view_flags{true, false, true, false, false,
                                                  false, false, true,  false, false};
    std::uint8_t move_mode = 0;      // 0 "No", 1 "Update", 2 "Freshen"
    std::uint16_t archiver_index = 1;  // the archiver current when the record was saved

    bool option(int number) const { return option_on[static_cast<std::size_t>(number - 1)]; }
    // View labels are numbered 1..10 ("Brief" 1, "Size" 10).
    bool view_flag(int position) const {
        return view_flags[static_cast<std::size_t>(position - 1)];
    }
};

// Where the settings menu's bar stands; never written to the file.
struct SettingsMenuState {
    std::uint8_t menu_area = 1;  // 1 the name area, 0 the option area
    int menu_column = 1;         // 1 left, 2 right
    int menu_row = 1;
};

// The settings subsystem's state beside the record, owned by the session.
struct SettingsState {
    SettingsMenuState menu;
    Text<255> config_file_name;  // the configuration last read or written, whole
    Text<255> editor_global;     // the editor program in use
};

// The position 5..10 among the view labels of the sort flag that is on; a record
// with none on gives "ZIP order" (8).
int view_sort_index(const Settings& settings);
std::string_view yes_no_text(bool flag);

}  // namespace goby
