/*
 * Exercises saving, loading, showing and editing the list of marked files, along with setting the
 * editor, from direct keys and from the F1 key list. Each session has three one-byte files on C:,
 * shown on rows 8 to 10 of the first panel, so a mark can be checked both in the state and by its
 * indicator. Where a command must restore the screen, a second session with the same marks but
 * without that command supplies the expected picture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "filelist/file_view.h"
#include "shell/scratch_session.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// C: holds A.TXT, B.TXT and C.TXT; COMSPEC is a script that appends a line to the
// temporary list file (an executable without a dot, so C:\CMDPROC.EXE).
struct MarkListSession : ScratchSession {
    MarkListSession() : ScratchSession({}, {"COMSPEC=C:\\CMDPROC.EXE"}) {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_host(name, "x");
        // The backslashes pass through two readers: C++ turns four into two, and the shell's
        // printf turns those into one. The line appended is C:\C.TXT with CR LF. The script needs
        // its execute bit, set below, to be started.
        write_host("cmdproc",
                   "#!/bin/sh\nprintf 'C:\\\\C.TXT\\r\\n' >> '" + host("LUMA.MRK") + "'\n");
        chmod(host("cmdproc").c_str(), 0755);
    }
    bool indicator_on_row(int row) const { return machine.char_at(2, row) == mark_indicator; }
};

TEST(MarkListKeys, F5WritesTheMarksToGobyMrkAndTheScreenComesBack) {
    // Holds the same two marks without saving them, as the picture F5 has to return to.
    MarkListSession marked;
    marked.run({enter, enter});
    MarkListSession s;
    s.run({enter, enter, f(5), enter});
    EXPECT_EQ(s.read_host("GOBY.MRK"), "C:\\A.TXT\r\nC:\\B.TXT\r\n");
    EXPECT_EQ(s.goby.lists.mark_list_name, "C:\\GOBY.MRK");
    EXPECT_EQ(s.machine.video(), marked.machine.video());
}

TEST(MarkListKeys, F6LeavesTheMarksItDrew) {
    MarkListSession s;
    // The list names B.TXT and C.TXT but not A.TXT, so rows 9 and 10 get the indicator and row 8
    // stays clear.
    s.write_host("SAVED.MRK", "C:\\B.TXT\r\nC:\\C.TXT\r\n");
    std::vector<KeyPress> keys{f(6)};
    for (const KeyPress key : typed("saved")) keys.push_back(key);
    keys.push_back(enter);
    s.run(keys);
    EXPECT_EQ(s.goby.lists.mark_list_name, "C:\\SAVED.MRK");
    EXPECT_FALSE(s.indicator_on_row(8));
    EXPECT_TRUE(s.indicator_on_row(9));
    EXPECT_TRUE(s.indicator_on_row(10));
    EXPECT_EQ(s.goby.files.marks.mark_count, 2);
}

TEST(MarkListKeys, F7FromTheKeyListShowsTheMarksThenTheMainScreen) {
    MarkListSession before;
    before.run({enter});
    MarkListSession s;
    // The queue ends with the list of marks still on display; the session further down adds one
    // key, which closes it.
    s.run({enter, f(1), down, down, down, down, down, down, enter});
    EXPECT_EQ(s.machine.row_text(2).find("Files included for ZIPPING:"), 26u);
    EXPECT_EQ(s.machine.row_text(4).substr(2, 8), "C:\\A.TXT");

    MarkListSession back;
    back.run({enter, f(1), down, down, down, down, down, down, enter, ch('x')});
    EXPECT_EQ(back.machine.video(), before.machine.video());
}

TEST(MarkListKeys, AltF7RunsTheCommandProcessorAndReadsTheListBack) {
    MarkListSession s;
    // A.TXT is marked by hand and the script adds C.TXT to the list, so reading it back gives two
    // marks, on rows 8 and 10. The last key ends the wait after the command processor.
    s.run({enter, alt_f(7), ch('x')});
    EXPECT_EQ(s.goby.files.marks.mark_count, 2);
    EXPECT_TRUE(s.indicator_on_row(8));
    EXPECT_FALSE(s.indicator_on_row(9));
    EXPECT_TRUE(s.indicator_on_row(10));
    struct stat st {};
    // A failing stat shows that the temporary list file has been deleted.
    EXPECT_NE(stat(s.host("LUMA.MRK").c_str(), &st), 0);
    EXPECT_FALSE(s.goby.lists.list_file_is_temporary);
    EXPECT_FALSE(s.machine.in_console_mode());
}

TEST(MarkListKeys, AltF8FromTheKeyListSetsTheEditor) {
    MarkListSession s;
    std::vector<KeyPress> keys{f(1), pgdn, down, down, down, down, down, down, down, enter};
    for (const KeyPress key : typed("shell")) keys.push_back(key);
    keys.push_back(enter);
    s.run(keys);
    EXPECT_EQ(s.goby.settings_state.editor_global, "SHELL");
    EXPECT_EQ(s.goby.settings.editor_name, "SHELL");
}

}  // namespace
}  // namespace goby
