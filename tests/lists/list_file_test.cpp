/*
 * Checks the text files made from the marks, wildcards and exclude masks, reading them back from
 * the host side. The fixture gives each test two marks and one wildcard on a machine in text mode.
 * Without a list name the file is LUMA.MRK and flagged temporary; with one, that name is used and
 * the flag cleared. A file that cannot be created is told in the message box and by a tone.
 */
#include "lists/list_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lists/exclude_list.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/host_files.h"

namespace goby {
namespace {

std::string host_file(const HeadlessMachine& m, const std::string& name) {
    return test_files::read_host_file(m.scratch_root() + "/" + name);
}

bool message_held(const HeadlessMachine& m, const std::string& text) {
    return std::any_of(m.held_screens().begin(), m.held_screens().end(),
                       [&](const VideoMemory& v) { return row_text_of(v, 6).find(text) == 1; });
}

struct ListFileTest : ::testing::Test {
    HeadlessMachine machine;
    Screen screen{machine};
    FileListState files;
    ListsState lists;

    void SetUp() override {
        init_screen(screen);
        machine.set_text_mode();
        add_mark(files.marks, "A.TXT", "C:\\WORK\\");
        add_mark(files.marks, "B.TXT", "C:\\");
        // The wildcard sits at index 3 behind empty ones, which must not turn into blank lines.
        files.wildcards[3] = "C:\\WORK\\*.BAS";
    }
};

TEST_F(ListFileTest, MarksThenWildcardsAsCrLfLines) {
    EXPECT_EQ(write_list_file(screen, files, lists), " @LUMA.MRK");
    EXPECT_EQ(host_file(machine, "LUMA.MRK"),
              "C:\\WORK\\A.TXT\r\nC:\\B.TXT\r\nC:\\WORK\\*.BAS\r\n");
    EXPECT_TRUE(lists.list_file_is_temporary);

    lists.mark_list_name = "SAVED.MRK";
    EXPECT_EQ(write_list_file(screen, files, lists), " @SAVED.MRK");
    EXPECT_FALSE(lists.list_file_is_temporary);
    EXPECT_EQ(host_file(machine, "SAVED.MRK"), host_file(machine, "LUMA.MRK"));
    EXPECT_TRUE(machine.tones().empty());
}

TEST_F(ListFileTest, ACreationFailureIsToldAndGivesNoArgument) {
    lists.mark_list_name = "C:\\NOWHERE\\LIST.MRK";
    // Set beforehand to show that a failed write leaves the flag alone, where a successful one to
    // a named file would clear it.
    lists.list_file_is_temporary = true;
    EXPECT_EQ(write_list_file(screen, files, lists), "");
    EXPECT_TRUE(message_held(machine, "Error in creation of: C:\\NOWHERE\\LIST.MRK"));
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 0, 1500}}));
    EXPECT_TRUE(lists.list_file_is_temporary);
}

TEST(ExcludeFile, NonEmptyEntriesInOrderAndFailureTold) {
    HeadlessMachine machine;
    Screen screen{machine};
    init_screen(screen);
    machine.set_text_mode();
    ExcludeList list{};
    list[1] = "*.BAK";
    // 19 is the last index, so the writer has to go through the whole list.
    list[19] = "C:\\TMP\\*.*";
    EXPECT_TRUE(write_exclude_file(screen, list, "GOBY.EXL"));
    EXPECT_EQ(host_file(machine, "GOBY.EXL"), "*.BAK\r\nC:\\TMP\\*.*\r\n");

    EXPECT_FALSE(write_exclude_file(screen, list, "C:\\NOWHERE\\X.EXL"));
    EXPECT_TRUE(message_held(machine, "Error in creation of: C:\\NOWHERE\\X.EXL"));
}

}  // namespace
}  // namespace goby
