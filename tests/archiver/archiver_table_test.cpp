/*
 * Checks the tables of the five archive formats against a second copy written out here, so a
 * change to a letter, label, name or count has to be made in both places. Formats, options,
 * attributes and views count from 1 and the arrays here from 0, hence the subtractions in the
 * loops; compression methods and move modes start at 0. Numbers outside the tables are tried too,
 * and must give a fixed fallback or a blank answer.
 */
#include "archiver/archiver_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace goby {
namespace {

// A letter with its label, used for the option grid and the small ZIP tables. The case of the
// letter counts: for ZOO, e extracts files while E erases the backup after packing.
struct Cell {
    char letter;
    std::string_view label;
};

// The option number is handed to the look-ups as it stands, whereas the format comes from a cell's
// place in the array, so the cells must keep the order of the format numbers.
struct OptionRow {
    int option;
    std::array<Cell, archiver_count> cells;  // ZIP, ARC, PAK, ZOO, LZH
};

// The options laid out as the settings screens list them: one row per option number,
// one column per format. A blank letter with an empty label is an option that does not exist.
constexpr std::array<OptionRow, options_per_format> option_grid = {{
    {1,
     {{{'c', "Create/Edit File comments"},
       {'r', "Run files"},
       {'?', "Help Screen"},
       {'c', "Add/change File comments"},
       {'f', "Freshen files"}}}},
    {2,
     {{{'d', "Delete Files"},
       {'d', "Delete Files"},
       {'c', "Add update file comments"},
       {'D', "Delete Files"},
       {'d', "Delete Files"}}}},
    {3,
     {{{'f', "Freshen Files"},
       {'m', "Move files"},
       {'f', "Freshen files"},
       {'e', "Extract Files"},
       {'e', "Extract Files"}}}},
    {4,
     {{{'h', "Call Help screen"},
       {'?', "Call Help screen"},
       {'i', "Add changed"},
       {'?', "Call Help screen"},
       {'?', "Call Help screen"}}}},
    {5,
     {{{'i', "Add changed files"},
       {'o', "Overwrite existing when extract"},
       {'v', "Create temp on alternate drive"},
       {'a', "Add files"},
       {'m', "Move Files"}}}},
    {6,
     {{{'k', "Retain original date"},
       {'n', "Suppress notes and comments"},
       {'m', "Delete files"},
       {'q', "Quiet"},
       {'s', "Make self-extracting"}}}},
    {7,
     {{{'l', "Display license"},
       {'a', "Add files"},
       {'c', "Display license"},
       {'E', "Erase backup after packing"},
       {'d', "Display files list"}}}},
    {8,
     {{{'o', "Set ZIP time\\date to oldest file"},
       {'w', "Suppress warning messages"},
       {'b', "Encrypt/decrypt archive entry"},
       {'T', "Fix date stamp"},
       {'t', "Test integrity"}}}},
    {9,
     {{{'p', "Store pathnames"},
       {'i', "Include Pathnames"},
       {'d', "Add comment"},
       {'P', "Pack after adding"},
       {'x', "Allow extended file names"}}}},
    {10,
     {{{'q', "Enable ANSI comments"},
       {'b', "Retain backup of archive"},
       {'l', "Add files"},
       {':', "Store Pathnames"},
       {'p', "Store pathnames"}}}},
    {11,
     {{{'r', "Recurse subdirectories"},
       {'s', "Suppress compression (store)"},
       {'g', "Verbose listing"},
       {'C', "Show CRC value"},
       {'r', "Recurse subdirectories"}}}},
    {12,
     {{{'s', "Password"},
       {'c', "Convert entry to new packing met"},
       {'x', "With more"},
       {'g', "Adj. gen."},
       {'a', "Attributes"}}}},
    {13,
     {{{'u', "Update files"},
       {'u', "Update files"},
       {'a', "With timestamping"},
       {'u', "Update files"},
       {'u', "Update files"}}}},
    {14,
     {{{'v', "View files"},
       {'g', "Encrypt/decrypt archive entry"},
       {'m', "Move"},
       {'v', "View files"},
       {'v', "View"}}}},
    {15,
     {{{'w', "Include hidden/system files"},
       {'5', "Level 5 compression"},
       {'a', "Add"},
       {'S', "Overwrite newer?"},
       {' ', ""}}}},
    {16,
     {{{'x', "Exclude files"},
       {'t', "Test integrity"},
       {'f', "Freshen"},
       {'I', "Add files from STDIN"},
       {' ', ""}}}},
    {17,
     {{{'z', "Create/Edit ZIP comment"},
       {'e', "Extract files"},
       {'u', "Update"},
       {'f', "Fast add"},
       {' ', ""}}}},
    {18, {{{' ', ""}, {'l', "List files"}, {'o', ""}, {'M', "Move"}, {' ', ""}}}},
    {19, {{{' ', ""}, {'f', "Freshen files"}, {'c', ""}, {' ', ""}, {' ', ""}}}},
    {20, {{{' ', ""}, {'p', "Copy file to standard output"}, {'t', ""}, {' ', ""}, {' ', ""}}}},
}};

// Blank cells are compared as well, so an option that a format does not have must answer with a
// space and an empty label. PAK options 18 to 20 have a letter but no label, so an empty label
// alone does not mark a nonexistent option.
TEST(ArchiverTable, EveryOptionLabelAndLetterOfEveryFormat) {
    for (const OptionRow& row : option_grid) {
        for (int a = 1; a <= archiver_count; ++a) {
            const Cell& cell = row.cells[static_cast<std::size_t>(a - 1)];
            // Names the cell in a failure message, such as ZIP option 3, since the same checks run
            // for a hundred cells.
            SCOPED_TRACE(std::string(archive_extension(a)) + " option " +
                         std::to_string(row.option));
            EXPECT_EQ(option_letter(a, row.option), cell.letter);
            EXPECT_EQ(option_label(a, row.option), cell.label);
            // The longest labels have 32 characters, that of ARC option 12 for one, so a capacity
            // below 32 fails here.
            EXPECT_LE(option_label(a, row.option).size(), option_label_capacity);
        }
    }
}

// The option count cannot be worked out from the grid alone: PAK has a letter in all 20 rows but a
// count of 10. For ZIP, ARC, ZOO and LZH the counts 17, 20, 18 and 14 are their last filled rows.
TEST(ArchiverTable, FormatRows) {
    struct Row {
        std::string_view format_name, extension, program_mask, unarchiver_name;
        int option_count;
    };
    const std::array<Row, archiver_count> rows = {{
        {"Zipfile", "ZIP", "PKZ*.EXE", "PKUN", 17},
        {"Arc File", "ARC", "ARC.EXE", "ARC", 20},
        {"PAK File", "PAK", "PKP*.EXE", "PKUN", 10},
        {"ZOO file", "ZOO", "ZOO.EXE", "ZOO", 18},
        {"LZH File", "LZH", "LHA*.EXE", "LHA*", 14},
    }};
    for (int a = 1; a <= archiver_count; ++a) {
        const Row& row = rows[static_cast<std::size_t>(a - 1)];
        SCOPED_TRACE(a);
        EXPECT_EQ(format_name(a), row.format_name);
        EXPECT_EQ(archive_extension(a), row.extension);
        EXPECT_EQ(program_mask(a), row.program_mask);
        EXPECT_EQ(unarchiver_name(a), row.unarchiver_name);
        EXPECT_EQ(option_count(a), row.option_count);
    }
}

TEST(ArchiverTable, OutOfRangeLookUpsStayInsideTheTable) {
    // A damaged index reads the ZIP row; an option outside 1..20 has neither letter nor label.
    for (const int a : {0, -1, 6, 255}) {
        EXPECT_EQ(archive_extension(a), "ZIP");
        EXPECT_EQ(format_name(a), "Zipfile");
        EXPECT_EQ(option_count(a), 17);
    }
    // ARC is used because all its 20 options are filled. Moving 0 up to 1 would give r and moving
    // 21 down to 20 would give p, so a space shows that the number was turned down.
    for (const int n : {0, 21, -5}) {
        EXPECT_EQ(option_letter(archiver_arc, n), ' ');
        EXPECT_TRUE(option_label(archiver_arc, n).empty());
    }
}

TEST(ArchiverTable, PerFileOptionsOnlyForZooAndLzh) {
    // Copies the returned range into a vector, so that one comparison with a literal list covers
    // the values, their order and their number.
    const auto as_vector = [](int a) {
        const auto options = per_file_options(a);
        return std::vector<int>(options.begin(), options.end());
    };
    EXPECT_EQ(as_vector(archiver_zoo), (std::vector<int>{2, 3, 4, 13, 17, 18}));
    EXPECT_EQ(as_vector(archiver_lzh), (std::vector<int>{1, 2, 3, 4, 5, 13}));
    // 0 and 6 are not formats. ZIP has no such options either, so a fallback to the ZIP row gives
    // the same empty result.
    for (const int a : {archiver_zip, archiver_arc, archiver_pak, 0, 6}) {
        EXPECT_TRUE(per_file_options(a).empty()) << a;
    }
}

TEST(ArchiverTable, ZipSmallTables) {
    const std::array<Cell, 5> compressions = {{{' ', ""},
                                               {'x', "Implode All"},
                                               {'s', "Shrink"},
                                               {'a', "Implode ASCII"},
                                               {'b', "Implode Binary"}}};
    for (int v = 0; v <= 4; ++v) {
        EXPECT_EQ(compression_name(v), compressions[static_cast<std::size_t>(v)].label);
        EXPECT_EQ(compression_letter(v), compressions[static_cast<std::size_t>(v)].letter);
    }
    EXPECT_EQ(compression_name(5), "");

    const std::array<Cell, 3> attributes = {{{'h', "Hidden"}, {'r', "System"}, {'s', "Read-only"}}};
    // Attributes count from 1, so 0 lies just before the first and 4 just after the last; the two
    // checks after the loop try one on each side.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(attribute_name(i), attributes[static_cast<std::size_t>(i - 1)].label);
        EXPECT_EQ(attribute_letter(i), attributes[static_cast<std::size_t>(i - 1)].letter);
    }
    EXPECT_EQ(attribute_name(0), "");
    EXPECT_EQ(attribute_letter(4), ' ');

    // Mode 0 has a name but a blank letter, so the letter alone cannot tell it from the
    // out-of-range mode 3.
    const std::array<Cell, 3> move_modes = {{{' ', "No"}, {'u', "Update"}, {'f', "Freshen"}}};
    for (int m = 0; m <= 2; ++m) {
        EXPECT_EQ(move_mode_name(m), move_modes[static_cast<std::size_t>(m)].label);
        EXPECT_EQ(move_letter(m), move_modes[static_cast<std::size_t>(m)].letter);
    }
    EXPECT_EQ(move_letter(3), ' ');

    const std::array<std::string_view, 10> view_labels = {
        "Brief",     "Technical", "Comments",  "Reverse",    "Date",
        "Extension", "Name",      "ZIP order", "Percentage", "Size"};
    // The first four views have no sort letter. View 8, for example, reads element 7 of both
    // arrays: ZIP order with the letter o.
    const std::array<char, 10> sort_letters = {' ', ' ', ' ', ' ', 'd', 'e', 'n', 'o', 'p', 's'};
    for (int p = 1; p <= 10; ++p) {
        EXPECT_EQ(view_label(p), view_labels[static_cast<std::size_t>(p - 1)]);
        EXPECT_EQ(view_sort_letter(p), sort_letters[static_cast<std::size_t>(p - 1)]) << p;
    }
    EXPECT_EQ(view_sort_letter(11), ' ');
}

}  // namespace
}  // namespace goby
