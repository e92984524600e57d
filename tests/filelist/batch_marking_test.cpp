#include "filelist/batch_marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelist/file_view.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// C: and D: over two temporary directories; C:\ is the directory shown.
struct BatchTest : testing::Test {
    BatchTest() {
        init_screen(screen);
        machine.set_text_mode();
        init_file_list(files);
    }

    // A host file of size bytes; path relative to the drive's root, with "/".
    void file(const ScratchDos& drive, const std::string& path, int size) {
        const std::filesystem::path host = drive.root() + "/" + path;
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host) << std::string(static_cast<std::size_t>(size), 'x');
    }
    void read_shown() {
        ASSERT_TRUE(read_directory(files, screen, "C:\\"));
        show_first_page(screen, files);
    }
    void keys(const std::vector<KeyPress>& ks) {
        for (const KeyPress& k : ks) machine.push_key(k);
    }
    // Runs a batch command; true when it ended (false: it waits at the result box).
    bool run(void (*command)(Screen&, FileListState&, std::string_view, int),
             const std::vector<KeyPress>& ks, int archiver_index = 1) {
        keys(ks);
        try {
            command(screen, files, "C:\\", archiver_index);
        } catch (const KeysExhausted&) {
            return false;
        }
        EXPECT_EQ(screen.last_key, 0);
        return true;
    }
    std::vector<std::string> marks() const {
        std::vector<std::string> out;
        for (int i = 0; i < files.marks.mark_count; ++i) {
            const MarkEntry& e = files.marks.entries[static_cast<std::size_t>(i)];
            out.push_back(e.directory.str() + e.name.str());
        }
        return out;
    }
    bool indicator_on_row(int row) const { return machine.char_at(2, row) == mark_indicator; }
    bool held(const std::string& text) const {
        return std::any_of(machine.held_screens().begin(), machine.held_screens().end(),
                           [&](const VideoMemory& v) { return row_text_of(v, 6).find(text) == 1; });
    }
    std::size_t at(int row, const std::string& text) const {
        return machine.row_text(row).find(text);
    }

    ScratchDos c_drive;
    ScratchDos d_drive;
    Dos dos{DosSetup{{{'C', c_drive.root()}, {'D', d_drive.root()}}, "", {}, {}}};
    HeadlessMachine machine{dos};
    Screen screen{machine};
    FileListState files;
};

TEST_F(BatchTest, EmptyAnswerMarksEveryOrdinaryFileAndTheBoxShowsTheRunningTotal) {
    file(c_drive, "A.TXT", 10);
    file(c_drive, "B.DAT", 20);
    file(c_drive, "C.TXT", 30);
    file(c_drive, ".HIDDEN", 40);
    file(c_drive, "SUB/X.TXT", 50);
    read_shown();
    add_mark(files.marks, "OLD.TXT", "D:\\");
    files.marked_bytes = 100;

    keys({});
    EXPECT_THROW(mark_batch(screen, files, "C:\\", 1), KeysExhausted);
    EXPECT_EQ(at(6, "Mark what? Default='*.*'  "), 1u);  // the prompt, waiting

    EXPECT_FALSE(run(mark_batch, {enter}, 5));
    EXPECT_EQ(marks(),
              (std::vector<std::string>{"D:\\OLD.TXT", "C:\\A.TXT", "C:\\B.DAT", "C:\\C.TXT"}));
    EXPECT_EQ(files.marked_bytes, 160);
    EXPECT_EQ(at(11, "Total files found: 3"), 21u);
    EXPECT_EQ(at(12, "Total bytes to LZH: 160"), 21u);
    EXPECT_EQ(at(13, "Press any key to continue..."), 23u);
    EXPECT_EQ(machine.char_at(20, 10), 0xC9);
    EXPECT_EQ(machine.attr_at(20, 10), colour_blue);
    EXPECT_EQ(machine.char_at(60, 14), 0xBC);
    // The indicators were drawn before the box, so they stay once it is gone.
    for (int row : {8, 9, 10}) EXPECT_TRUE(indicator_on_row(row)) << row;
    EXPECT_TRUE(machine.tones().empty());
}

TEST_F(BatchTest, AnArrowMarksEverythingForAltF5AndCancelsAltF6) {
    file(c_drive, "A.TXT", 1);
    file(c_drive, "B.DAT", 2);
    read_shown();
    EXPECT_FALSE(run(mark_batch, {ch('*'), ch('.'), ch('T'), ch('X'), ch('T'), down}));
    EXPECT_EQ(marks(), (std::vector<std::string>{"C:\\A.TXT", "C:\\B.DAT"}));

    EXPECT_TRUE(run(unmark_batch, {ch('*'), ch('.'), ch('*'), down}));
    EXPECT_TRUE(run(unmark_batch, {esc}));
    EXPECT_TRUE(run(mark_batch, {esc}));
    EXPECT_EQ(files.marks.mark_count, 2);
    EXPECT_EQ(files.marked_bytes, 3);
    EXPECT_TRUE(indicator_on_row(8));
}

TEST_F(BatchTest, AMaskWithADriveMarksThatDirectorysFilesAndNoneOfTheSameNameShown) {
    file(c_drive, "A.TXT", 1);
    file(c_drive, "Z.TXT", 1);
    file(d_drive, "A.TXT", 7);
    file(d_drive, "B.TXT", 8);
    read_shown();
    EXPECT_TRUE(run(mark_batch, {ch('d'), ch(':'), ch('\\'), ch('*'), ch('.'), ch('t'), ch('x'),
                                 ch('t'), enter, enter}));
    EXPECT_EQ(marks(), (std::vector<std::string>{"D:\\A.TXT", "D:\\B.TXT"}));
    EXPECT_EQ(files.marked_bytes, 15);
    EXPECT_EQ(files.list.ordering[0].marked, 0);  // C:'s A.TXT is another file
    EXPECT_FALSE(indicator_on_row(8));
}

TEST_F(BatchTest, AltF6RemovesOnlyTheBatchDirectorysEntriesAndNeverGoesBelowZero) {
    file(c_drive, "A.TXT", 10);
    file(c_drive, "B.TXT", 10);
    file(c_drive, "C.DAT", 10);
    read_shown();
    add_mark(files.marks, "A.TXT", "D:\\");
    add_mark(files.marks, "A.TXT", "C:\\");
    add_mark(files.marks, "B.TXT", "C:\\");
    add_mark(files.marks, "C.DAT", "C:\\");
    refresh_marks(dos, files.marks, "C:\\", shown_ordering(files));
    show_first_page(screen, files);
    files.marked_bytes = 15;  // less than what is taken off

    EXPECT_FALSE(run(unmark_batch, {ch('*'), ch('.'), ch('t'), ch('x'), ch('t'), enter}));
    EXPECT_EQ(at(11, "Total files found: 2"), 21u);
    EXPECT_EQ(at(12, "Total bytes to ZIP: 0"), 21u);
    EXPECT_EQ(files.marked_bytes, 0);
    EXPECT_EQ(marks(), (std::vector<std::string>{"D:\\A.TXT", "C:\\C.DAT"}));
    // D:'s A.TXT stays marked; C:'s A.TXT and B.TXT show unmarked.
    EXPECT_FALSE(indicator_on_row(8));
    EXPECT_FALSE(indicator_on_row(9));
    EXPECT_TRUE(indicator_on_row(10));

    // Files the mark list does not hold are passed over: a count of 0.
    EXPECT_FALSE(run(unmark_batch, {ch('b'), ch('.'), ch('t'), ch('x'), ch('t'), enter}));
    EXPECT_EQ(at(11, "Total files found: 0"), 21u);
    EXPECT_EQ(files.marks.mark_count, 2);
}

TEST_F(BatchTest, AMaskThatMatchesNothingIsToldWithItsToneAndChangesNothing) {
    file(c_drive, "A.TXT", 10);
    read_shown();
    add_mark(files.marks, "A.TXT", "C:\\");
    refresh_marks(dos, files.marks, "C:\\", shown_ordering(files));
    show_first_page(screen, files);
    files.marked_bytes = 10;
    const VideoMemory before = machine.video();
    for (auto command : {mark_batch, unmark_batch}) {
        machine.push_keys({ch('*'), ch('.'), ch('Z'), enter});
        command(screen, files, "C:\\", 1);
        EXPECT_TRUE(held("No files found with matching specs..."));
        EXPECT_EQ(machine.video(), before);  // Alt-F6's hidden indicators are back
        EXPECT_EQ(files.marks.mark_count, 1);
        EXPECT_EQ(files.marked_bytes, 10);
    }
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{500, 15, 1000}, {500, 15, 1000}}));
}

TEST_F(BatchTest, AltF5TwiceAddsNoSecondEntryAndTheSameBytes) {
    file(c_drive, "A.TXT", 10);
    file(c_drive, "B.TXT", 20);
    read_shown();
    const VideoMemory before = machine.video();
    EXPECT_TRUE(run(mark_batch, {enter, ch('x')}));  // the box takes any key
    // The screen under the box is back, with the new indicators.
    for (int row = 1; row <= screen_rows; ++row) {
        if (row == 8 || row == 9) continue;
        EXPECT_EQ(machine.row_text(row), row_text_of(before, row)) << row;
    }
    EXPECT_TRUE(indicator_on_row(8));
    EXPECT_TRUE(indicator_on_row(9));
    EXPECT_FALSE(run(mark_batch, {enter}));
    EXPECT_EQ(at(11, "Total files found: 2"), 21u);
    EXPECT_EQ(at(12, "Total bytes to ZIP: 30"), 21u);
    EXPECT_EQ(marks(), (std::vector<std::string>{"C:\\A.TXT", "C:\\B.TXT"}));
}

TEST_F(BatchTest, AFileIsHeldOnceHoweverItsDirectoryIsSpelt) {
    file(c_drive, "A.TXT", 10);
    file(c_drive, "B.TXT", 20);
    read_shown();
    EXPECT_FALSE(run(mark_batch, {ch('*'), ch('.'), ch('t'), ch('x'), ch('t'), enter}));
    for (const std::string spelling : {"C:", "..\\", "c:\\.\\"}) {
        std::vector<KeyPress> ks = typed(spelling + "*.TXT");
        ks.push_back(enter);
        EXPECT_FALSE(run(mark_batch, ks)) << spelling;
        EXPECT_EQ(files.marks.mark_count, 2) << spelling;
        EXPECT_EQ(files.marked_bytes, 30) << spelling;
    }
    EXPECT_FALSE(run(unmark_batch, {ch('c'), ch(':'), ch('*'), ch('.'), ch('*'), enter}));
    EXPECT_EQ(at(11, "Total files found: 2"), 21u);
    EXPECT_EQ(files.marks.mark_count, 0);
    EXPECT_EQ(files.marked_bytes, 0);
}

TEST_F(BatchTest, TheThreeHundredAndFirstMarkStopsTheMarking) {
    file(c_drive, "A.TXT", 10);
    file(c_drive, "B.TXT", 20);
    file(c_drive, "C.TXT", 30);
    read_shown();
    for (int i = 0; i < mark_capacity - 2; ++i)
        add_mark(files.marks, "F" + std::to_string(i), "D:\\");
    add_mark(files.marks, "A.TXT", "C:\\");  // held already: passed over, not a new mark
    EXPECT_FALSE(run(mark_batch, {enter}));
    EXPECT_TRUE(held("Mark list is full"));
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
    EXPECT_EQ(files.marks.mark_count, mark_capacity);
    EXPECT_EQ(files.marks.entries[mark_capacity - 1].name, "B.TXT");
    EXPECT_EQ(files.marked_bytes, 20);
    EXPECT_EQ(at(11, "Total files found: 2"), 21u);
    EXPECT_TRUE(indicator_on_row(8));
    EXPECT_TRUE(indicator_on_row(9));
    EXPECT_FALSE(indicator_on_row(10));
}

TEST_F(BatchTest, AMaskWithABlankIsRefused) {
    file(c_drive, "A.TXT", 10);
    read_shown();
    EXPECT_TRUE(run(mark_batch, {ch('a'), ch(' '), ch('b'), enter}));
    EXPECT_TRUE(held("Blank in name: C:\\a b"));
    EXPECT_EQ(files.marks.mark_count, 0);
}

// The F8 window over an empty screen, with current_path C:\WORK\.
struct WildcardTest : testing::Test {
    WildcardTest() {
        init_screen(screen);
        machine.set_text_mode();
    }
    // Runs the window; true when it closed.
    bool run(const std::vector<KeyPress>& ks, std::string_view current_path = "C:\\WORK\\") {
        for (const KeyPress& k : ks) machine.push_key(k);
        try {
            edit_wildcards(screen, wildcards, current_path);
        } catch (const KeysExhausted&) {
            return false;
        }
        EXPECT_EQ(screen.last_key, 0);
        return true;
    }
    std::string cells(int column, int row, std::size_t n) const {
        return machine.row_text(row).substr(static_cast<std::size_t>(column - 1), n);
    }
    bool bar_on_slot(int slot) const { return machine.attr_at(21, slot + 3) == 0x1E; }

    HeadlessMachine machine;
    Screen screen{machine};
    WildcardList wildcards{};
};

TEST_F(WildcardTest, TheWindowShowsTwentyNumberedSlotsAndTheBarStopsAtTheEnds) {
    wildcards[1] = "C:\\*.BAS";
    EXPECT_FALSE(run({up}));
    EXPECT_EQ(machine.char_at(20, 1), 0xC9);
    EXPECT_EQ(machine.attr_at(20, 1), 2);  // green
    EXPECT_EQ(machine.char_at(60, 24), 0xBC);
    EXPECT_EQ(machine.row_text(2).find("Change or insert"), 31u);
    EXPECT_EQ(machine.row_text(3).find("any wildcards:"), 32u);
    EXPECT_EQ(cells(21, 4, 2), "1.");
    EXPECT_EQ(cells(21, 23, 3), "20.");
    EXPECT_EQ(machine.row_text(5).find("C:\\*.BAS"), 35u);
    EXPECT_TRUE(bar_on_slot(1));
    EXPECT_EQ(machine.attr_at(59, 4), 0x1E);
    EXPECT_NE(machine.attr_at(60, 4), 0x1E);
    std::vector<KeyPress> downs(25, down);
    EXPECT_FALSE(run(downs));
    EXPECT_TRUE(bar_on_slot(20));
    EXPECT_FALSE(bar_on_slot(19));
    EXPECT_FALSE(bar_on_slot(1));
    EXPECT_TRUE(run({esc}));
}

TEST_F(WildcardTest, SlotEditing) {
    // Slot 3: the question on its row, then typed without a directory it gets current_path.
    EXPECT_FALSE(run({down, down, enter}));
    EXPECT_EQ(cells(21, 6, 39), "?: " + std::string(36, ' '));
    EXPECT_TRUE(run({down, down, enter, ch('*'), ch('.'), ch('b'), ch('a'), ch('s'), enter, esc}));
    EXPECT_EQ(wildcards[2], "C:\\WORK\\*.BAS");
    EXPECT_EQ(cells(21, 6, 2), "3.");
    EXPECT_EQ(machine.row_text(6).find("C:\\WORK\\*.BAS"), 33u);
    EXPECT_TRUE(bar_on_slot(3));
    // Esc while editing keeps the value and the window; the next Esc closes it.
    EXPECT_TRUE(run({down, down, enter, ch('x'), esc, down, esc}));
    EXPECT_EQ(wildcards[2], "C:\\WORK\\*.BAS");
    EXPECT_EQ(machine.row_text(6).find("C:\\WORK\\*.BAS"), 33u);
    EXPECT_TRUE(bar_on_slot(4));
    // A drive is a directory; a blank is refused and the slot keeps its value.
    EXPECT_TRUE(run({enter, ch('a'), ch(':'), ch('*'), ch('.'), ch('b'), ch('a'), ch('k'), enter,
                     enter, ch('x'), ch(' '), ch('y'), enter, esc}));
    EXPECT_EQ(wildcards[0], "A:*.BAK");
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
    // An empty answer, or one ended by an arrow, clears the slot.
    EXPECT_TRUE(run({enter, ch('q'), up, esc}));
    EXPECT_EQ(wildcards[0], "");
    EXPECT_TRUE(bar_on_slot(1));
    EXPECT_TRUE(run({down, down, enter, enter, esc}));
    EXPECT_EQ(wildcards, WildcardList{});
    EXPECT_EQ(cells(21, 6, 39), "3." + std::string(37, ' '));
}

TEST_F(WildcardTest, ALongMaskIsKeptWholeAndShownWithItsStartCut) {
    const std::string deep = "C:\\" + std::string(40, 'D') + "\\";
    EXPECT_TRUE(run({enter, ch('*'), ch('.'), ch('c'), enter, esc}, deep));
    EXPECT_EQ(wildcards[0], deep + "*.C");
    EXPECT_EQ(cells(21, 4, 39), "1.  ..." + std::string(24, 'D') + "\\*.C    ");
}

TEST_F(WildcardTest, ALongAnswerIsTypedInsideTheWindowEvenOnTheLastSlot) {
    std::vector<KeyPress> keys(19, down);
    keys.push_back(enter);
    keys.insert(keys.end(), 200, ch('b'));
    write_at(screen, 1, 25, "foot of the screen");
    EXPECT_FALSE(run(keys));
    // Typed from column 24 to the frame's inner edge, its start cut; nothing scrolled.
    EXPECT_EQ(cells(20, 23, 41), "\xBA?: ..." + std::string(33, 'b') + "\xBA");
    EXPECT_EQ(cells(20, 22, 4),
              "\xBA"
              "19.");
    EXPECT_EQ(cells(20, 24, 2), "\xC8\xCD");
    EXPECT_EQ(machine.row_text(25).substr(0, 18), "foot of the screen");

    keys.push_back(enter);
    keys.push_back(esc);
    EXPECT_TRUE(run(keys));
    EXPECT_EQ(wildcards[19], "C:\\WORK\\" + std::string(200, 'B'));
}

}  // namespace
}  // namespace goby
