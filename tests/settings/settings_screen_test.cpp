/*
 * Checks the settings screen and the paged settings listing against exact text, built for each
 * archiver from its option labels and a handful of values. The screen tests lay placed texts over
 * an empty frame, let the menu or the drawing function work on a headless machine, and compare
 * rows, colours and cursor. The listing tests read the machine's console instead and use the wait
 * for a key as the page boundary: with no key queued the wait throws KeysExhausted, which leaves
 * the first page to be read. Options are numbered from 1 in labels and expected texts but from 0
 * in option_on, so option 13 is option_on[12].
 */
#include "settings/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archiver/archiver_state.h"
#include "archiver/archiver_table.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "settings/menu_bench.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// A text at its column of a row.
struct Placed {
    // Column and row count from 1, as the machine's own positions do; expected_screen takes 1 off
    // each to index its strings.
    int column;
    int row;
    std::string text;
};

// The expected screen: the two magenta frames, then the texts at their places.
std::vector<std::string> expected_screen(const std::vector<Placed>& texts) {
    // Rows start blank over their full width, so a stray character outside the frames and the
    // listed texts fails the comparison too.
    std::vector<std::string> rows(screen_rows, std::string(screen_columns, ' '));
    auto frame_row = [](char left, char fill, char right) {
        std::string row(screen_columns, ' ');
        row[0] = left;
        // The fill takes columns 2 to 78, which puts the right edge in column 79 and leaves the
        // column after it blank.
        row.replace(1, 77, 77, fill);
        row[78] = right;
        return row;
    };
    // The double-line box characters of code page 437, one byte each, so a string index stays a
    // screen column.
    const char top_left = '\xC9', top_right = '\xBB', bottom_left = '\xC8', bottom_right = '\xBC';
    const char horizontal = '\xCD', vertical = '\xBA';
    rows[0] = frame_row(top_left, horizontal, top_right);
    rows[5] = frame_row(top_left, horizontal, top_right);  // the second box's top
    rows[23] = frame_row(bottom_left, horizontal, bottom_right);
    // Rows 1, 6 and 24 are left out because they hold horizontal lines that the side walls would
    // wipe.
    for (int row : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
        rows[static_cast<std::size_t>(row - 1)] = frame_row(vertical, ' ', vertical);
    }
    for (const Placed& p : texts) {
        // Replaces exactly as many cells as the text has, so the row keeps its length. A text at
        // column 43 has 36 cells before it would run over the wall in column 79.
        rows[static_cast<std::size_t>(p.row - 1)].replace(static_cast<std::size_t>(p.column - 1),
                                                          p.text.size(), p.text);
    }
    return rows;
}

Placed centred(int row, std::string text) {
    // The half is rounded down: "Current ZIP settings:" has 21 characters, 21 / 2 is 10, and the
    // text starts in column 30. The length must be read before the text is moved into the result.
    const int column = 40 - static_cast<int>(text.size()) / 2;
    return {column, row, std::move(text)};
}

// Options 1..count of an archiver with the flags given, where the screen puts them.
std::vector<Placed> option_lines(int archiver, int count, const std::vector<int>& on) {
    std::vector<Placed> lines;
    for (int i = 1; i <= count; ++i) {
        // Numbers in the list beyond count have no effect here. The PAK case relies on this: its
        // options 11 and 14 appear among the case's own texts instead.
        const bool flag = std::find(on.begin(), on.end(), i) != on.end();
        const std::string text = std::string(option_label(archiver, i)) + (flag ? ": Yes" : ": No");
        // Seventeen options fill rows 7 to 23 on the left; the rest start again at row 7 on the
        // right, so option 19 lands in row 6 + 19 - 17 = 8.
        if (i <= 17)
            lines.push_back({3, 6 + i, text});
        else
            lines.push_back({43, 6 + i - 17, text});
    }
    return lines;
}

// These lines keep their places under every archiver tested, so the cases leave them out and the
// test adds them.
std::vector<Placed> common_lower(std::string temp) {
    return {{43, 19, "Path to temp: " + temp},
            {43, 20, "<F7> Load configuration"},
            {43, 21, "<F8> Save configuration"},
            {43, 22, "<F9> Execute arc instruction"},
            {43, 23, "<F10> Move highlight down"}};
}

struct ScreenCase {
    int archiver;
    // Option numbers counted from 1; the test sets option_on one index lower and passes the same
    // list to option_lines.
    std::vector<int> options_on;
    std::vector<Placed> texts;  // the header and the right column besides the options
};

TEST(SettingsScreen, EveryArchiverShowsItsSettingsAtTheirPlaces) {
    const std::vector<ScreenCase> cases = {
        {archiver_zip,
         {1, 13},
         {centred(2, "Current ZIP settings:"),
          centred(3, "Current ZIP file: BACKUP.ZIP"),
          centred(4, "Editor name: C:\\EDIT.COM"),
          centred(5, "Command for *.EXE: C:\\PKZIP.EXE"),
          {43, 7, "Compression: Shrink"},
          {43, 8, "Move: Freshen"},
          {43, 9, "View: Yes"},
          {43, 10, "View info: Technical"},
          {43, 11, "View comments: Yes"},
          {43, 12, "View reverse: No"},
          {43, 13, "View sort: Size"},
          {43, 14, "Mask Hidden: No"},
          {43, 15, "Mask System: Yes"},
          {43, 16, "Mask Read-only: No"},
          {43, 17, "Include Hidden: No"},
          {43, 18, "Include System: Yes"}}},
        {archiver_arc,
         {2, 17, 19},
         {centred(2, "Current ARC settings:"), centred(3, "Current ARC file: BACKUP.ZIP"),
          centred(4, "Editor name: C:\\EDIT.COM"), centred(5, "Command for *.EXE: C:\\PKZIP.EXE")}},
        {archiver_pak,
         {10, 11, 14},
         {centred(2, "Current PAK settings:"),
          centred(3, "Current PAK file: BACKUP.ZIP"),
          centred(4, "Editor name: C:\\EDIT.COM"),
          centred(5, "Command for *.EXE: C:\\PKZIP.EXE"),
          {43, 7, "Verbose listing: Yes"},
          {43, 8, "With more: No"},
          {43, 9, "With timestamping: No"},
          {43, 10, "Move: Yes"},
          {43, 11, "Add: No"},
          {43, 12, "Freshen: No"},
          {43, 13, "Update: No"}}},
        {archiver_zoo,
         {18},
         {centred(2, "Current ZOO settings:"), centred(3, "Current ZOO file: BACKUP.ZIP"),
          centred(4, "Editor name: C:\\EDIT.COM"), centred(5, "Command for *.EXE: C:\\PKZIP.EXE")}},
        {archiver_lzh,
         {14},
         {centred(2, "Current LZH settings:"), centred(3, "Current LZH file: BACKUP.ZIP"),
          centred(4, "Editor name: C:\\EDIT.COM"), centred(5, "Command for *.EXE: C:\\PKZIP.EXE")}},
    };
    for (const ScreenCase& c : cases) {
        // A new bench for each case keeps the options switched on for one archiver from showing
        // under the next.
        test_menu::MenuBench bench;
        const HeadlessMachine& machine = bench.machine;
        Settings& settings = bench.settings;
        settings.archive_name = "BACKUP.ZIP";
        settings.editor_name = "C:\\EDIT.COM";
        settings.archiver_program = "C:\\PKZIP.EXE";
        settings.temp_path = "D:\\TMP";
        settings.compression_method = 2;
        settings.move_mode = 2;
        settings.view_on = true;
        // The flag at index 9 gives "View sort: Size". The flags on at indexes 1 and 2 come
        // earlier but do not count as sort orders, or the first one on would win.
        settings.view_flags = {false, true, true, false, false, false, false, false, false, true};
        settings.mask_attr = {false, true, false};
        settings.include_attr = {false, true};
        for (const int option : c.options_on)
            settings.option_on[static_cast<std::size_t>(option - 1)] = true;
        // Starts away from the expected value, so the 1 checked at the end must have been set
        // during the run.
        bench.state.menu.menu_area = 0;
        bench.archiver_index = c.archiver;
        EXPECT_FALSE(bench.run({esc}));

        std::vector<Placed> texts = c.texts;
        // For PAK the count is 10, so its options 11 to 17 are expected through the case's texts,
        // under names such as "Verbose listing" and "Move".
        for (Placed& p : option_lines(c.archiver, option_count(c.archiver), c.options_on)) {
            texts.push_back(p);
        }
        for (Placed& p : common_lower("D:\\TMP")) texts.push_back(p);
        const std::vector<std::string> expected = expected_screen(texts);
        for (int row = 1; row <= screen_rows; ++row) {
            EXPECT_EQ(machine.row_text(row), expected[static_cast<std::size_t>(row - 1)])
                << "archiver " << c.archiver << ", row " << row;
        }
        EXPECT_EQ(bench.state.menu.menu_area, 1);
        // Frames magenta, text light grey, the bar white on blue on the archive row.
        EXPECT_EQ(machine.attr_at(1, 1), 5);
        EXPECT_EQ(machine.attr_at(79, 6), 5);
        EXPECT_EQ(machine.attr_at(40, 24), 5);
        EXPECT_EQ(machine.attr_at(1, 3), 5);
        EXPECT_EQ(machine.attr_at(79, 3), 5);
        // 0x1F is foreground 15 on background 1. The bar stops short of columns 1 and 79, where
        // the walls keep the frame's colour.
        for (int x = 2; x <= 78; ++x) EXPECT_EQ(machine.attr_at(x, 3), 0x1F) << x;
        EXPECT_EQ(machine.attr_at(30, 4), attr_normal);
        EXPECT_EQ(machine.attr_at(3, 7), attr_normal);
        EXPECT_EQ(machine.attr_at(43, 19), attr_normal);
    }
}

// Draws the screen directly from default settings. The expected pieces run past the words into
// blanks, so leftover characters behind "None" or "Current" would be noticed.
TEST(SettingsScreen, EmptyNamesShowNoneAndCurrent) {
    HeadlessMachine machine;
    Screen screen(machine);
    init_screen(screen);
    machine.set_text_mode();
    Settings settings;
    SettingsMenuState menu;
    draw_settings_screen(screen, settings, menu, archiver_zip);
    EXPECT_EQ(machine.row_text(3).substr(28, 24), "Current ZIP file: None  ");
    EXPECT_EQ(machine.row_text(4).substr(29, 22), "Editor name: Current  ");
    EXPECT_EQ(machine.row_text(5).substr(26, 28), "Command for *.EXE: Current  ");
    EXPECT_EQ(machine.row_text(19).substr(42, 24), "Path to temp: Current   ");
    // The drawing must leave the cursor here, below the frame, whatever it wrote last.
    EXPECT_EQ(machine.cursor_column(), 79);
    EXPECT_EQ(machine.cursor_row(), 25);
}

TEST(SettingsScreen, MonochromeFramesAreCyan) {
    HeadlessMachine machine(video_mode_mono);
    Screen screen(machine);
    init_screen(screen);
    machine.set_text_mode();
    Settings settings;
    SettingsMenuState menu;
    draw_settings_screen(screen, settings, menu, archiver_zip);
    EXPECT_EQ(machine.attr_at(1, 1), colour_cyan);
    // The second position is the bottom of the lower box, so both boxes are covered.
    EXPECT_EQ(machine.attr_at(1, 24), colour_cyan);
}

struct ListingTest : testing::Test {
    // Must be declared before the screen, which is initialised from it.
    HeadlessMachine machine;
    Screen screen{machine};
    ArchiverState archiver;
    Settings settings;

    ListingTest() {
        settings.archive_name = "BACKUP.ZIP";
        // Option 13, the one "Yes" expected on the first ZIP page; under PAK the same flag shows
        // as "With timestamping: Yes".
        settings.option_on[12] = true;
        settings.move_mode = 1;
        settings.mask_attr[2] = true;
    }
};

TEST_F(ListingTest, FirstPageHoldsTheNamesAndSeventeenOptionsThenWaits) {
    // No key is queued, so the exception marks the wait at the end of the page, and the console
    // still holds what was printed before it.
    EXPECT_THROW(list_settings(screen, archiver, settings, archiver_zip), KeysExhausted);
    std::vector<std::string> expected = {"Current ZIP settings:", "",
                                         "Current ZIP file: BACKUP.ZIP", "Editor name: Current ",
                                         "Command for *.EXE: Current "};
    for (int option = 1; option <= 17; ++option) {
        expected.push_back(std::string(option_label(archiver_zip, option)) +
                           (option == 13 ? ": Yes" : ": No"));
    }
    expected.push_back("");
    expected.push_back("Press any key to continue...");
    EXPECT_EQ(machine.console_lines(), expected);
    EXPECT_TRUE(machine.tones().empty());  // the wait has no tone
}

TEST_F(ListingTest, SecondPageHoldsTheZipSettingsAndEndsInCurrentWithoutBlank) {
    // The one key that answers the wait between the pages; the listing does not wait again after
    // the second.
    machine.push_key(enter);
    list_settings(screen, archiver, settings, archiver_zip);
    // The console is cleared once between the pages, so the lines read below belong to the second
    // page alone.
    EXPECT_EQ(machine.console_clears(), 1);
    EXPECT_EQ(machine.console_lines(),
              (std::vector<std::string>{
                  "", "Compression: Implode All", "Move: Update", "View: No", "View info: Brief",
                  "View comments: Yes", "View reverse: No", "View sort: ZIP order",
                  "Mask Hidden: No", "Mask System: No", "Mask Read-only: Yes", "Include Hidden: No",
                  "Include System: No", "Path to temp: Current"}));
    // The scan code of the key that ended the wait is kept in the archiver state.
    EXPECT_EQ(archiver.pause_key, enter.scan);
}

TEST_F(ListingTest, WithoutATerminalThePagesFollowEachOtherWithNoWait) {
    // No key is queued in this test either, yet nothing may throw: a wait would end it with
    // KeysExhausted.
    machine.set_terminal(false);
    list_settings(screen, archiver, settings, archiver_arc);
    const std::vector<std::string> lines = machine.console_lines();
    // Five name lines, options 1 to 17, the blank line that opens the second page, options 18 to
    // 20 and the temp path.
    ASSERT_EQ(lines.size(), 5u + 17u + 1u + 3u + 1u);
    EXPECT_EQ(lines[4], "Command for *.EXE: Current ");
    // Five name lines come first, so option 17 is at index 5 + 16 = 21.
    EXPECT_EQ(lines[21], std::string(option_label(archiver_arc, 17)) + ": No");
    EXPECT_EQ(lines[22], "");
    EXPECT_EQ(lines[23], std::string(option_label(archiver_arc, 18)) + ": No");
    EXPECT_EQ(lines.back(), "Path to temp: Current");
    EXPECT_EQ(machine.console_clears(), 0);
}

TEST_F(ListingTest, AnotherArchiverListsItsOwnColumns) {
    // Option 11, which PAK lists on the second page as "Verbose listing".
    settings.option_on[10] = true;
    settings.temp_path = "D:\\TMP";
    EXPECT_THROW(list_settings(screen, archiver, settings, archiver_pak), KeysExhausted);
    const std::vector<std::string> page = machine.console_lines();
    // PAK has ten options on its first page, so five names, ten options, a blank line and the
    // prompt make 17 lines.
    ASSERT_EQ(page.size(), 5u + 10u + 2u);
    EXPECT_EQ(page[0], "Current PAK settings:");
    EXPECT_EQ(page[14], "Add files: No");

    // The first listing was broken off at its wait, so the second page is taken from a complete
    // listing on a machine of its own.
    HeadlessMachine second;
    Screen second_screen(second);
    second.push_key(enter);
    list_settings(second_screen, archiver, settings, archiver_pak);
    EXPECT_EQ(second.console_lines(),
              (std::vector<std::string>{"", "Verbose listing: Yes", "With more: No",
                                        "With timestamping: Yes", "Move: No", "Add: No",
                                        "Freshen: No", "Update: No", "Path to temp: D:\\TMP"}));
}

}  // namespace
}  // namespace goby
