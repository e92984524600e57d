/*
 * Drives the view of the file list on a headless machine with cursor keys, paging, marking and
 * re-sorting, then checks the list's state and the screen's cells. A view is filled in two ways:
 * read makes real files and reads their directory, which gives marking true sizes, while entries
 * puts in names by hand. Both show the first page before drawing the bar, so keys start from panel
 * 1, row 1. A page is three panels of 17 rows, 51 entries, filled one panel after the other.
 */
#include "filelist/file_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/file_list_fixture.h"
#include "platform/terminal/headless_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {
namespace {

// Pads to three digits, so name order is number order: 7 gives F007.TXT. The number must lie in 0
// to 999, as a fourth digit would wrap the unsigned 3 - n.size().
std::string file_name(int i) {
    std::string n = std::to_string(i);
    return "F" + std::string(3 - n.size(), '0') + n + ".TXT";
}

struct ViewTest : FileListFixture {
    // n files F001.TXT.., as if read.
    void entries(int n) {
        for (int i = 1; i <= n; ++i) files.list.ordering.push_back({Text<25>(file_name(i)), 0});
        files.list.directory = "C:\\";
        show_first_page(screen, files);
        files.bar_row = move_bar(screen, 0, 0, 1, 26, 8, 17, colour_yellow, colour_blue);
    }

    void key(int code) { list_cursor_key(screen, files, code); }

    // What stands on panel row r of panel p.
    std::string name_at(int p, int r) const {
        // Panels count from 1 and the table from 0; panel row 1 is screen row 8. Twelve cells hold
        // an 8.3 name, and the cut at the first blank turns an empty row into an empty string.
        const int column = panel_table[static_cast<std::size_t>(p - 1)].left + 5;
        std::string text = machine.row_text(7 + r).substr(static_cast<std::size_t>(column - 1), 12);
        return text.substr(0, text.find(' '));
    }
    bool indicator_at(int p, int r) const {
        const int left = panel_table[static_cast<std::size_t>(p - 1)].left;
        return machine.char_at(left + 1, 7 + r) == mark_indicator &&
               machine.char_at(left + 2, 7 + r) == mark_indicator;
    }
    bool bar_at(int p, int r) const {
        // Yellow on blue, the colours given to move_bar.
        return machine.attr_at(panel_table[static_cast<std::size_t>(p - 1)].left + 1, 7 + r) ==
               0x1E;
    }
};

TEST(View, PagingWrapsBothWays) {
    struct Case {
        int entries;
        std::vector<int> keys;
        std::vector<std::pair<int, int>> pages;
    };
    // Each pair is the first and last entry shown after a key, counted from 1. With 120 entries
    // PgDn shows 52-102, then 103-120, then wraps to 1-51. PgUp from the first page goes to the
    // last full page, 70-120, not to the short one, and from there to 19-69. An empty list gives 1
    // and 0.
    const Case cases[] = {
        {51, {key_pgdn, key_pgup, key_pgup}, {{1, 51}, {1, 51}, {1, 51}}},
        {52,
         {key_pgdn, key_pgdn, key_pgdn, key_pgup, key_pgup},
         {{52, 52}, {1, 51}, {52, 52}, {1, 51}, {2, 52}}},
        {120, {key_pgdn, key_pgdn, key_pgdn}, {{52, 102}, {103, 120}, {1, 51}}},
        {120,
         {key_pgdn, key_pgdn, key_pgup, key_pgup, key_pgup, key_pgup},
         {{52, 102}, {103, 120}, {52, 102}, {1, 51}, {70, 120}, {19, 69}}},
        {0, {key_pgdn, key_pgup}, {{1, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        HeadlessMachine m;
        FileListState f;
        Screen s(m);
        init_screen(s);
        m.set_text_mode();
        for (int i = 1; i <= c.entries; ++i) f.list.ordering.push_back({Text<25>(file_name(i)), 0});
        show_first_page(s, f);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            list_cursor_key(s, f, c.keys[i]);
            // page_first counts from 0: on the second page of 120 it is 51, giving 51 + 1 = 52 and
            // 51 + 51 = 102.
            const std::pair<int, int> shown{static_cast<int>(f.page_first) + 1,
                                            static_cast<int>(f.page_first) + f.page_count};
            EXPECT_EQ(shown, c.pages[i]) << c.entries << " entries, key " << i + 1;
        }
    }
}

TEST_F(ViewTest, PageFillsThePanelsColumnByColumn) {
    entries(120);
    key(key_pgdn);
    EXPECT_EQ(name_at(1, 1), "F052.TXT");
    EXPECT_EQ(name_at(1, 17), "F068.TXT");
    EXPECT_EQ(name_at(2, 1), "F069.TXT");
    EXPECT_EQ(name_at(3, 17), "F102.TXT");
    // Entries 103 to 120 are left: 17 fill panel 1 and the last heads panel 2. The other rows must
    // be blanked, or names from the page before would remain.
    key(key_pgdn);
    EXPECT_EQ(name_at(2, 1), "F120.TXT");
    EXPECT_EQ(name_at(2, 2), "");
    EXPECT_EQ(name_at(3, 1), "");
    EXPECT_TRUE(bar_at(1, 1));
}

TEST_F(ViewTest, BarStopsAtTheEndsAndWrapsBetweenPanels) {
    entries(5);
    key(key_up);
    EXPECT_EQ(files.bar_row, 1);
    // With five files the bar still goes down to row 17: the panel's height stops it, not the last
    // file, and the page does not turn.
    for (int i = 0; i < 20; ++i) key(key_down);
    EXPECT_EQ(files.bar_row, 17);
    EXPECT_EQ(files.page_first, 0u);
    key(key_left);
    EXPECT_EQ(files.current_panel, 3);
    EXPECT_TRUE(bar_at(3, 17));
    EXPECT_FALSE(bar_at(1, 17));
    key(key_right);
    EXPECT_EQ(files.current_panel, 1);
    key(key_right);
    EXPECT_EQ(files.current_panel, 2);
    EXPECT_TRUE(bar_at(2, 17));
    key(key_pgdn);  // keeps the panel, bar to row 1
    EXPECT_EQ(files.current_panel, 2);
    EXPECT_EQ(files.bar_row, 1);
    EXPECT_TRUE(bar_at(2, 1));
    EXPECT_FALSE(bar_at(2, 17));
    // Set by hand because key calls the handler directly; the handler has to clear it.
    screen.last_key = key_home;
    key(key_home);
    EXPECT_EQ(screen.last_key, 0);
}

TEST_F(ViewTest, MarkingAndUnmarkingKeepTheTotals) {
    read({{"a.txt", 100}, {"b.txt", 20}, {"c.txt", 3}});
    toggle_mark(screen, files);
    EXPECT_TRUE(indicator_at(1, 1));
    EXPECT_EQ(files.marks.mark_count, 1);
    EXPECT_EQ(files.marked_bytes, 100);
    EXPECT_EQ(files.marks.entries[0].directory, "C:\\");
    key(key_down);
    toggle_mark(screen, files);
    EXPECT_EQ(files.marked_bytes, 120);
    toggle_mark(screen, files);  // the same file again
    EXPECT_FALSE(indicator_at(1, 2));
    EXPECT_EQ(files.marks.mark_count, 1);
    EXPECT_EQ(files.marked_bytes, 100);
    EXPECT_EQ(files.list.ordering[1].marked, 0);
    EXPECT_TRUE(machine.tones().empty());
}

// Sizes past 4 GiB reach the total whole.
TEST_F(ViewTest, AFileOfFiveGibibytesAddsItsWholeSize) {
    std::ofstream(root + "/big.dat").put('x');
    // read takes int sizes and writes out the contents, so this file is made beforehand and
    // lengthened by truncate. Cut to 32 bits, 5 GiB would count as 1 GiB.
    ASSERT_EQ(truncate((root + "/big.dat").c_str(), 5ll << 30), 0);
    read({{"a.txt", 100}});
    toggle_mark(screen, files);
    key(key_down);
    toggle_mark(screen, files);
    EXPECT_EQ(files.marked_bytes, 100 + (5ll << 30));
}

TEST_F(ViewTest, EnterOnAnEmptyRowBeepsAndChangesNothing) {
    entries(2);
    // Two files take rows 1 and 2, so the second step down leaves the bar on row 3, where there is
    // no entry.
    key(key_down);
    key(key_down);
    toggle_mark(screen, files);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 0}}));
    EXPECT_EQ(files.marks.mark_count, 0);
}

TEST_F(ViewTest, FullMarkListRefusesWithAMessage) {
    read({{"a.txt", 7}});
    for (int i = 0; i < mark_capacity; ++i) add_mark(files.marks, file_name(i), "D:\\");
    const VideoMemory before = machine.video();
    toggle_mark(screen, files);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
    EXPECT_EQ(files.marks.mark_count, mark_capacity);
    EXPECT_EQ(files.marked_bytes, 0);
    EXPECT_EQ(files.list.ordering[0].marked, 0);
    EXPECT_EQ(machine.video(), before);
}

TEST_F(ViewTest, FlagWithoutAMarkIsClearedWithItsIndicator) {
    entries(3);
    files.list.ordering[0].marked = 1;
    // Setting the flag draws nothing by itself. The assertion below makes sure there is an
    // indicator to lose.
    draw_page(screen, files);
    ASSERT_TRUE(indicator_at(1, 1));
    add_mark(files.marks, "OTHER", "C:\\");
    toggle_mark(screen, files);
    EXPECT_EQ(files.list.ordering[0].marked, 0);
    EXPECT_FALSE(indicator_at(1, 1));
    EXPECT_EQ(files.marks.mark_count, 1);
}

// Marks of a file: the mark of another directory's A.TXT is neither shown nor taken,
// and a file held already is not added twice.
TEST_F(ViewTest, EnterMarksAndUnmarksExactlyTheFileUnderTheBar) {
    std::filesystem::create_directories(root + "/other");
    std::ofstream(root + "/other/a.txt") << std::string(40, 'x');
    read({{"a.txt", 100}, {"b.txt", 7}});
    add_mark(files.marks, "A.TXT", "C:\\OTHER\\");
    // add_mark works on the mark list alone, so the total is set by hand. The flags date from
    // read, before this mark was added, hence the refresh and the redraw.
    files.marked_bytes = 40;
    refresh_marks(machine.dos(), files.marks, files.list.directory, files.list.ordering);
    draw_page(screen, files);
    EXPECT_FALSE(indicator_at(1, 1));
    const auto marks = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < files.marks.mark_count; ++i) {
            const MarkEntry& e = files.marks.entries[static_cast<std::size_t>(i)];
            out.push_back(e.directory.str() + e.name.str());
        }
        return out;
    };

    toggle_mark(screen, files);
    EXPECT_EQ(marks(), (std::vector<std::string>{"C:\\OTHER\\A.TXT", "C:\\A.TXT"}));
    EXPECT_EQ(files.marked_bytes, 140);
    EXPECT_TRUE(indicator_at(1, 1));
    toggle_mark(screen, files);
    EXPECT_EQ(marks(), (std::vector<std::string>{"C:\\OTHER\\A.TXT"}));
    EXPECT_EQ(files.marked_bytes, 40);
    EXPECT_FALSE(indicator_at(1, 1));
    EXPECT_EQ(files.list.ordering[0].marked, 0);

    // Held under another spelling while its flag says unmarked: shown, not added.
    add_mark(files.marks, "b.txt", "c:");
    key(key_down);
    // The path is in the list already, so this toggle sets the flag and leaves count and total
    // alone. The next one takes the mark and its size: 40 - 7 = 33.
    toggle_mark(screen, files);
    EXPECT_EQ(files.marks.mark_count, 2);
    EXPECT_EQ(files.marked_bytes, 40);
    EXPECT_TRUE(indicator_at(1, 2));
    toggle_mark(screen, files);
    EXPECT_EQ(marks(), (std::vector<std::string>{"C:\\OTHER\\A.TXT"}));
    EXPECT_EQ(files.marked_bytes, 33);

    // A mark loaded from a list counted no bytes: taking it leaves no total below 0.
    add_mark(files.marks, "B.TXT", "C:\\");
    files.marked_bytes = 3;
    // The first toggle again just shows the mark; the second takes it, and 3 - 7 stops at 0.
    toggle_mark(screen, files);
    toggle_mark(screen, files);
    EXPECT_EQ(files.marks.mark_count, 1);
    EXPECT_EQ(files.marked_bytes, 0);
}

TEST_F(ViewTest, ResortTwiceReturnsToNamesWithFlagsRecomputed) {
    read({{"b.bas", 1}, {"a.txt", 1}, {"c", 1}});
    // By extension the files stand as C, B.BAS, A.TXT. The result is the order now in use, while
    // the F2 text on row 2 offers the other one.
    EXPECT_EQ(resort(screen, files), sort_by_extension);
    EXPECT_EQ(name_at(1, 1), "C");
    EXPECT_NE(machine.row_text(2).find("<F2>   Sort by name"), std::string::npos);
    key(key_down);
    toggle_mark(screen, files);  // B.BAS in the extension ordering
    key(key_right);
    EXPECT_EQ(resort(screen, files), sort_by_name);
    EXPECT_EQ(files.current_panel, 1);
    EXPECT_EQ(files.bar_row, 1);
    EXPECT_TRUE(bar_at(1, 1));
    EXPECT_EQ(name_at(1, 1), "A.TXT");
    EXPECT_TRUE(indicator_at(1, 2));  // B.BAS, recomputed from the mark list
    EXPECT_EQ(files.list.ordering[1].marked, 1);
    // Columns 26 to 52, searched below for leftovers of the former label.
    const std::string row2 = machine.row_text(2).substr(25, 27);
    EXPECT_NE(row2.find("<F2>   Sort by extension"), std::string::npos);
    EXPECT_EQ(row2.find("name"), std::string::npos);
}

TEST_F(ViewTest, IndicatorsHideAndShowForMarkedEntriesOnly) {
    entries(20);
    // Index 18 is the 19th entry: 17 fill panel 1, so it stands in panel 2 on row 2, which is
    // screen row 9.
    files.list.ordering[18].marked = 1;
    draw_page(screen, files);
    EXPECT_TRUE(indicator_at(2, 2));
    put_char(screen, 2, 8, 'q');  // an unmarked entry's cells are not touched
    show_mark_indicators(screen, files, false);
    EXPECT_FALSE(indicator_at(2, 2));
    EXPECT_EQ(machine.char_at(28, 9), ' ');
    EXPECT_EQ(machine.char_at(2, 8), 'q');
    // Hiding changed the cells and not the flags, so the indicator can be drawn again from them.
    show_mark_indicators(screen, files, true);
    EXPECT_TRUE(indicator_at(2, 2));
}

}  // namespace
}  // namespace goby
