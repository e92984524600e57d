#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filelist/file_view.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/scratch_session.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// A session over a temporary C: holding the given host files.
struct Session : ScratchSession {
    explicit Session(const std::vector<std::string>& host_files,
                     std::vector<std::string> params = {},
                     std::vector<std::string> environment = {})
        : ScratchSession(std::move(params), std::move(environment)) {
        for (const std::string& name : host_files) write_host(name, name);
    }

    std::string at(int column, int row, std::size_t n = 12) const {
        return machine.row_text(row).substr(static_cast<std::size_t>(column - 1), n);
    }
};

TEST(StartUp, EmptyDirectoryToldWithTheToneThenEmptyPanelsAndTheHint) {
    Session s({});
    s.run({});
    EXPECT_EQ(s.machine.tones(), (std::vector<Tone>{{300, 0, 1500}}));
    EXPECT_EQ(s.machine.now_ms(), 1500);
    // The screen the 1,500 ms pause held.
    const auto& held_screens = s.machine.held_screens();
    const auto held_it = std::find_if(held_screens.begin(), held_screens.end(), [](const auto& v) {
        return row_text_of(v, 6).find("No files found with matching specs...") == 1;
    });
    ASSERT_NE(held_it, held_screens.end());
    const VideoMemory& held = *held_it;
    EXPECT_EQ(held[(5 - 1) * 160], 0xC9);  // the message box frame over the header
    EXPECT_EQ(s.machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "), 16u);
    for (int row = 8; row <= 24; ++row) EXPECT_EQ(s.at(2, row, 24), std::string(24, ' '));
    EXPECT_EQ(s.machine.char_at(1, 5), 0xBA);  // the header is back under the message box
    EXPECT_EQ(s.machine.row_text(5).find("Make/Update ZIP file: None "), 26u);
    EXPECT_EQ(s.goby.files.files_found, 0);
}

TEST(StartUp, FilesShowSortedByNameWithTheirCount) {
    Session s({"zed.txt", "alpha.bas", "Mid", ".hidden"});
    s.run({});
    EXPECT_TRUE(s.machine.tones().empty());
    EXPECT_EQ(s.at(6, 8), "ALPHA.BAS   ");
    EXPECT_EQ(s.at(6, 9), "MID         ");
    EXPECT_EQ(s.at(6, 10), "ZED.TXT     ");
    EXPECT_EQ(s.at(66, 4, 3), "3  ");
    EXPECT_EQ(s.machine.attr_at(2, 8), 0x1E);
    EXPECT_EQ(s.goby.current_path, "C:\\");
    EXPECT_NE(s.machine.row_text(4).find("Current path: C:\\"), std::string::npos);
}

TEST(StartUp, ParametersAndEnvironmentValues) {
    Session s({}, {"my.cfg", std::string(30, 'x'), "third", "fourth"},
              {"COMSPEC=/bin/sh", "PATH=/nowhere"});
    s.run({});
    EXPECT_EQ(s.goby.shell.param_count, 4);
    EXPECT_EQ(s.goby.shell.cli_args[0], "MY.CFG");
    EXPECT_EQ(s.goby.shell.cli_args[1], std::string(30, 'X'));
    EXPECT_EQ(s.goby.shell.cli_args[2], "THIRD");
    EXPECT_EQ(s.goby.shell.comspec, "Z:\\BIN\\SH.EXE");
    EXPECT_EQ(s.goby.start_values.start_directory, "C:\\");

    Session longer({}, {}, {"COMSPEC=" + std::string(300, 'C')});
    longer.run({});
    EXPECT_EQ(longer.goby.shell.comspec.size(), 255u);
}

TEST(MainLoop, EnterMarksAndMovesDownButStaysOnRow17) {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'r'; ++c) names.push_back(std::string(1, c) + ".txt");
    Session s(names);
    s.run({enter, enter, up, enter});
    EXPECT_EQ(s.goby.files.bar_row, 3);
    EXPECT_EQ(s.goby.files.marks.mark_count, 1);  // B.TXT marked, then unmarked
    EXPECT_EQ(s.goby.files.marked_bytes, 5);      // a.txt holds its own name
    EXPECT_EQ(s.machine.char_at(2, 8), mark_indicator);
    EXPECT_EQ(s.machine.char_at(2, 9), ' ');

    Session bottom(names);
    std::vector<KeyPress> keys(16, down);
    for (const KeyPress& k : keys) bottom.machine.push_key(k);
    bottom.run({enter});
    EXPECT_EQ(bottom.goby.files.bar_row, 17);
    EXPECT_EQ(bottom.machine.char_at(3, 24), mark_indicator);
    EXPECT_EQ(bottom.machine.attr_at(2, 24), 0x1E);
}

TEST(MainLoop, EnterOnAnEmptyRowBeepsAndStillMovesDown) {
    Session s({"one.txt"});
    s.run({down, enter});
    EXPECT_EQ(s.machine.tones(), (std::vector<Tone>{{300, 50, 0}}));
    EXPECT_EQ(s.goby.files.bar_row, 3);
    EXPECT_EQ(s.goby.files.marks.mark_count, 0);
}

TEST(MainLoop, F2FlipsTheOrderAndItsLabel) {
    Session s({"b.aaa", "a.zzz"});
    s.run({f(2)});
    EXPECT_EQ(s.goby.files.sort_order, 2);
    EXPECT_EQ(s.at(6, 8), "B.AAA       ");
    EXPECT_EQ(s.machine.row_text(2).substr(25, 27).find("<F2>   Sort by name"), 4u);
    EXPECT_EQ(s.goby.screen.last_key, 0);

    Session twice({"b.aaa", "a.zzz"});
    twice.run({f(2), f(2)});
    EXPECT_EQ(twice.goby.files.sort_order, 1);
    EXPECT_EQ(twice.at(6, 8), "A.ZZZ       ");
    EXPECT_EQ(twice.machine.row_text(2).substr(25, 27).find("<F2>   Sort by extension"), 1u);
}

// Each label is written over the one before: the whole row shows it and nothing of the
// longer one, read as the user reads it.
TEST(MainLoop, F2LabelLeavesNothingOfTheLabelBefore) {
    Session s({"b.aaa", "a.zzz"});
    s.run({f(2)});
    EXPECT_EQ(s.machine.row_text(2),
              "\xBA    <F1>  Help Menu         <F2>   Sort by name        <F3>   Zip settings    "
              "\xBA");
    Session twice({"b.aaa", "a.zzz"});
    twice.run({f(2), f(2)});
    EXPECT_EQ(twice.machine.row_text(2),
              "\xBA    <F1>  Help Menu      <F2>   Sort by extension      <F3>   Zip settings    "
              "\xBA");
}

}  // namespace
}  // namespace goby
