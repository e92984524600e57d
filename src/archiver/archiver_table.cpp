/*
 * Holds fixed tables of archive formats, their switches and the choices offered for them, and
 * answers lookups by small integer index. Each public function goes through row to choose a
 * format, through entry to choose an item, or through both, except per_file_options, which
 * compares the index itself. An index out of range never fails: a format falls back to the first
 * row, and an item to a blank letter with an empty label. Nothing here changes at run time, so
 * calls may come in any order, and the returned views and spans stay valid for the whole program.
 */
#include "archiver/archiver_table.h"

#include <array>

namespace goby {

namespace {

// One switch and its description. The defaults, a space and an empty label, stand for no option.
struct Option {
    char letter = ' ';
    std::string_view label;
};

// Everything known about one format. An option is identified by its position, counted from 1, and
// not by its letter: a letter may occur twice in a row, as 'd' does for LZH, and upper and lower
// case differ, as 'c' and 'C' do for ZOO.
struct FormatRow {
    std::string_view format_name;
    std::string_view extension;
    std::string_view program_mask;
    std::string_view unarchiver_name;
    // May be smaller than the number of filled entries. PAK counts 10, yet positions 11 to 20 can
    // still be read through option_label and option_letter.
    int option_count;
    std::array<Option, options_per_format> options;
};

// Fills the unused places at the end of shorter option lists.
constexpr Option none{};

// The row order is the archiver index, counted from 1, so moving a row changes what every stored
// index means. Inserting an option likewise shifts the positions after it, which the per-file
// lists below refer to.
constexpr std::array<FormatRow, archiver_count> formats = {{
    {"Zipfile",
     "ZIP",
     "PKZ*.EXE",
     "PKUN",
     17,
     {{{'c', "Create/Edit File comments"},
       {'d', "Delete Files"},
       {'f', "Freshen Files"},
       {'h', "Call Help screen"},
       {'i', "Add changed files"},
       {'k', "Retain original date"},
       {'l', "Display license"},
       {'o', "Set ZIP time\\date to oldest file"},
       {'p', "Store pathnames"},
       {'q', "Enable ANSI comments"},
       {'r', "Recurse subdirectories"},
       {'s', "Password"},
       {'u', "Update files"},
       {'v', "View files"},
       {'w', "Include hidden/system files"},
       {'x', "Exclude files"},
       {'z', "Create/Edit ZIP comment"},
       none,
       none,
       none}}},
    {"Arc File",
     "ARC",
     "ARC.EXE",
     "ARC",
     20,
     {{{'r', "Run files"},
       {'d', "Delete Files"},
       {'m', "Move files"},
       {'?', "Call Help screen"},
       {'o', "Overwrite existing when extract"},
       {'n', "Suppress notes and comments"},
       {'a', "Add files"},
       {'w', "Suppress warning messages"},
       {'i', "Include Pathnames"},
       {'b', "Retain backup of archive"},
       {'s', "Suppress compression (store)"},
       {'c', "Convert entry to new packing met"},  // cut at the label's capacity
       {'u', "Update files"},
       {'g', "Encrypt/decrypt archive entry"},
       {'5', "Level 5 compression"},
       {'t', "Test integrity"},
       {'e', "Extract files"},
       {'l', "List files"},
       {'f', "Freshen files"},
       {'p', "Copy file to standard output"}}}},
    {"PAK File",
     "PAK",
     "PKP*.EXE",
     "PKUN",
     10,
     {{{'?', "Help Screen"},
       {'c', "Add update file comments"},
       {'f', "Freshen files"},
       {'i', "Add changed"},
       {'v', "Create temp on alternate drive"},
       {'m', "Delete files"},
       {'c', "Display license"},
       {'b', "Encrypt/decrypt archive entry"},
       {'d', "Add comment"},
       {'l', "Add files"},
       {'g', "Verbose listing"},
       {'x', "With more"},
       {'a', "With timestamping"},
       {'m', "Move"},
       {'a', "Add"},
       {'f', "Freshen"},
       {'u', "Update"},
       // Letters only: they complete the PAK view and move switches.
       {'o', ""},
       {'c', ""},
       {'t', ""}}}},
    {"ZOO file",
     "ZOO",
     "ZOO.EXE",
     "ZOO",
     18,
     {{{'c', "Add/change File comments"},
       {'D', "Delete Files"},
       {'e', "Extract Files"},
       {'?', "Call Help screen"},
       {'a', "Add files"},
       {'q', "Quiet"},
       {'E', "Erase backup after packing"},
       {'T', "Fix date stamp"},
       {'P', "Pack after adding"},
       {':', "Store Pathnames"},
       {'C', "Show CRC value"},
       {'g', "Adj. gen."},
       {'u', "Update files"},
       {'v', "View files"},
       {'S', "Overwrite newer?"},
       {'I', "Add files from STDIN"},
       {'f', "Fast add"},
       {'M', "Move"},
       none,
       none}}},
    {"LZH File",
     "LZH",
     "LHA*.EXE",
     "LHA*",
     14,
     {{{'f', "Freshen files"},
       {'d', "Delete Files"},
       {'e', "Extract Files"},
       {'?', "Call Help screen"},
       {'m', "Move Files"},
       {'s', "Make self-extracting"},
       {'d', "Display files list"},
       {'t', "Test integrity"},
       {'x', "Allow extended file names"},
       {'p', "Store pathnames"},
       {'r', "Recurse subdirectories"},
       {'a', "Attributes"},
       {'u', "Update files"},
       {'v', "View"},
       none,
       none,
       none,
       none,
       none,
       none}}},
}};

// Runs at compile time over each text in formats, so a label one character too long stops the
// build. The smaller tables below are not part of this check.
constexpr bool capacities_kept() {
    for (const FormatRow& row : formats) {
        if (row.format_name.size() > format_name_capacity ||
            row.extension.size() > archive_extension_capacity ||
            row.program_mask.size() > program_mask_capacity ||
            row.unarchiver_name.size() > unarchiver_name_capacity) {
            return false;
        }
        for (const Option& option : row.options) {
            if (option.label.size() > option_label_capacity) return false;
        }
    }
    return true;
}
static_assert(capacities_kept(), "a text of the archiver table exceeds its capacity");

// Option positions in the ZOO row, counted from 1: they select D, e, ?, u, f and M. They have to
// follow any change in that row's order.
constexpr std::array<int, 6> zoo_per_file = {2, 3, 4, 13, 17, 18};
// The same for the LZH row: f, d, e, ?, m and u.
constexpr std::array<int, 6> lzh_per_file = {1, 2, 3, 4, 5, 13};

// Indexed from 0, where 0 is the choice without a switch: it has a blank letter and no name.
constexpr std::array<Option, 5> compressions = {{
    {' ', ""},
    {'x', "Implode All"},
    {'s', "Shrink"},
    {'a', "Implode ASCII"},
    {'b', "Implode Binary"},
}};

// The letters stand in this order on purpose: "System" gives r, "Read-only" gives s.
constexpr std::array<Option, 3> attributes = {{
    {'h', "Hidden"},
    {'r', "System"},
    {'s', "Read-only"},
}};

// Also indexed from 0, but here the choice without a switch has a name to show, "No".
constexpr std::array<Option, 3> move_modes = {{
    {' ', "No"},
    {'u', "Update"},
    {'f', "Freshen"},
}};

// Position of "Date" in view_settings, counted from 1. The four settings before it have no sort
// letter, so this number must change if a setting is added ahead of them.
constexpr int first_sort_position = 5;
constexpr std::array<Option, 10> view_settings = {{
    {' ', "Brief"},
    {' ', "Technical"},
    {' ', "Comments"},
    {' ', "Reverse"},
    {'d', "Date"},
    {'e', "Extension"},
    {'n', "Name"},
    {'o', "ZIP order"},
    {'p', "Percentage"},
    {'s', "Size"},
}};

// Index 2 gives formats[1], the ARC row. Zero, negative and too large values give the ZIP row, so
// the reference is valid for any input, but a caller cannot tell an unknown format from ZIP.
const FormatRow& row(int archiver_index) {
    if (archiver_index < 1 || archiver_index > archiver_count) return formats[0];
    return formats[static_cast<std::size_t>(archiver_index - 1)];
}

// Shared range check for the item tables; first is the index of the table's first element, 0 or 1
// depending on the table. With attributes and first 1, index 3 reads table[2], while index 4 gives
// the blank entry.
template <std::size_t N>
const Option& entry(const std::array<Option, N>& table, int index, int first) {
    // Static, because a reference to it is returned and must outlive the call.
    static constexpr Option missing{};
    // The lower bound is tested first, so the later cast to an unsigned size never sees a negative
    // number.
    if (index < first || index - first >= static_cast<int>(N)) return missing;
    return table[static_cast<std::size_t>(index - first)];
}

}  // namespace

std::string_view format_name(int archiver_index) {
    return row(archiver_index).format_name;
}
std::string_view archive_extension(int archiver_index) {
    return row(archiver_index).extension;
}
std::string_view program_mask(int archiver_index) {
    return row(archiver_index).program_mask;
}
std::string_view unarchiver_name(int archiver_index) {
    return row(archiver_index).unarchiver_name;
}
// For an unknown index this is the ZIP count of 17, in line with the labels and letters the other
// functions return for it.
int option_count(int archiver_index) {
    return row(archiver_index).option_count;
}

// Positions start at 1. An empty result means either an unused place, a position out of range or
// an entry that has only a letter, such as PAK position 18.
std::string_view option_label(int archiver_index, int option) {
    return entry(row(archiver_index).options, option, 1).label;
}

char option_letter(int archiver_index, int option) {
    return entry(row(archiver_index).options, option, 1).letter;
}

// Unlike the lookups above, an unknown index is not treated as ZIP here: any format other than ZOO
// and LZH gets an empty span. The numbers can be passed to option_label and option_letter as they
// are.
std::span<const int> per_file_options(int archiver_index) {
    if (archiver_index == archiver_zoo) return zoo_per_file;
    if (archiver_index == archiver_lzh) return lzh_per_file;
    return {};
}

std::string_view compression_name(int value) {
    return entry(compressions, value, 0).label;
}
// Gives a space for value 0 and for any value outside the table, so both read as no switch.
char compression_letter(int value) {
    return entry(compressions, value, 0).letter;
}
std::string_view attribute_name(int index) {
    return entry(attributes, index, 1).label;
}
// Index 2, shown as "System", gives 'r'; an index outside 1 to 3 gives a space.
char attribute_letter(int index) {
    return entry(attributes, index, 1).letter;
}
std::string_view move_mode_name(int move_mode) {
    return entry(move_modes, move_mode, 0).label;
}
char move_letter(int move_mode) {
    return entry(move_modes, move_mode, 0).letter;
}
std::string_view view_label(int position) {
    return entry(view_settings, position, 1).label;
}

// Position 5 gives 'd' and position 10 gives 's'. Positions below 5 and above 10 give a space,
// meaning no sort order.
char view_sort_letter(int position) {
    if (position < first_sort_position) return ' ';
    return entry(view_settings, position, 1).letter;
}

}  // namespace goby
