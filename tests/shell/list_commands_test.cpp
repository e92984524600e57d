/*
 * Drives GOBY through scripted key presses on a headless machine and checks the exclude list,
 * batch marking and wildcard commands by the state and the screen they leave. A Session puts host
 * files on a temporary C:, then run queues the keys and starts the program, which stops when it
 * waits for a key beyond the last one. Files therefore have to exist before run, because start-up
 * reads the exclude file. Screens that must come back unchanged are compared with the one
 * start_screen takes from a second session over the same files.
 */
#include <gtest/gtest.h>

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

using HostFiles = std::vector<std::pair<std::string, std::string>>;

// A session over a temporary C: holding host files (name and contents).
struct Session : ScratchSession {
    // The base class has already made the temporary C: when the body runs, so the files can be
    // written straight into it. The program is not started here, which leaves a test free to
    // change the state first.
    explicit Session(const HostFiles& host_files, std::vector<std::string> environment = {})
        : ScratchSession({}, std::move(environment), Drives::c_only) {
        for (const auto& [name, bytes] : host_files) write_host(name, bytes);
    }
};

TEST(StartUpExcludeList, GbxlNamesTheFileElseGobyExl) {
    // Both files exist, so a start that ignored GBXL would load *.X and fail. The value
    // c:\lists\mine has no extension and is in lower case; the stored name is upper case with .EXL
    // added.
    Session with_gbxl(HostFiles{{"LISTS/MINE.EXL", "*.old\r\n"}, {"GOBY.EXL", "*.x\r\n"}},
                      {"GBXL=c:\\lists\\mine"});
    with_gbxl.run({});
    EXPECT_EQ(with_gbxl.goby.lists.exclude_file_name, "C:\\LISTS\\MINE.EXL");
    EXPECT_EQ(with_gbxl.goby.lists.exclude_list[0], "*.OLD");
    EXPECT_EQ(with_gbxl.goby.lists.exclude_list[1], "");

    // The empty line between the two patterns takes no slot: *.Y lands in entry 1, directly after
    // *.X.
    Session plain(HostFiles{{"GOBY.EXL", "*.x\r\n\r\n*.y\r\n"}});
    plain.run({});
    EXPECT_EQ(plain.goby.lists.exclude_file_name, "GOBY.EXL");
    EXPECT_EQ(plain.goby.lists.exclude_list[0], "*.X");
    EXPECT_EQ(plain.goby.lists.exclude_list[1], "*.Y");

    // With no file at all the default name is still set, and the list equals a freshly constructed
    // one.
    Session none(HostFiles{});
    none.run({});
    EXPECT_EQ(none.goby.lists.exclude_file_name, "GOBY.EXL");
    EXPECT_EQ(none.goby.lists.exclude_list, ExcludeList{});
}

const HostFiles two_files{{"A.TXT", "aaaa"}, {"B.TXT", "bb"}};

// The start screen of the same files, for what must come back as it was.
VideoMemory start_screen(const HostFiles& files) {
    Session fresh(files);
    fresh.run({});
    return fresh.machine.video();
}

TEST(BatchKeys, AltF5AndAltF6FromTheLoopAndFromTheList) {
    const VideoMemory start = start_screen(two_files);
    Session marked(two_files);
    // The two Enters accept the prompts as they stand, which marks both files: 4 bytes of A.TXT
    // and 2 of B.TXT make the 6 expected below.
    marked.run({alt_f(5), enter, enter});
    EXPECT_EQ(marked.goby.files.marks.mark_count, 2);
    EXPECT_EQ(marked.goby.files.marked_bytes, 6);
    EXPECT_EQ(marked.machine.char_at(2, 8), mark_indicator);
    EXPECT_EQ(marked.machine.char_at(2, 9), mark_indicator);
    EXPECT_EQ(marked.goby.screen.last_key, 0);

    Session both(two_files);
    // Unmarking with the same answers has to undo the marking down to the last screen cell. The
    // two equal tones are one for each command key.
    both.run({alt_f(5), enter, enter, alt_f(6), enter, enter});
    EXPECT_EQ(both.goby.files.marks.mark_count, 0);
    EXPECT_EQ(both.machine.video(), start);
    EXPECT_EQ(both.machine.tones(), (std::vector<Tone>{{1500, 15, 0}, {1500, 15, 0}}));

    // F1, the second page's "<ALT><F5>  Mark batch".
    Session listed(two_files);
    // Four Downs on the second page reach the Alt-F5 line. The typed mask b*.* fits B.TXT alone,
    // so one mark is set and its indicator is on row 9, the second file's row.
    listed.run({f(1), pgdn, down, down, down, down, enter, ch('b'), ch('*'), ch('.'), ch('*'),
                enter, enter});
    EXPECT_EQ(listed.goby.files.marks.mark_count, 1);
    EXPECT_EQ(listed.goby.files.marks.entries[0].directory, "C:\\");
    EXPECT_EQ(listed.machine.char_at(2, 9), mark_indicator);
    EXPECT_EQ(listed.machine.row_text(10).find("Mark batch"), std::string::npos);
}

TEST(BatchKeys, F8EditsTheWildcardsAndTheMainScreenComesBack) {
    const VideoMemory start = start_screen(two_files);
    Session s(two_files);
    s.run({f(8), enter, ch('*'), ch('.'), ch('b'), enter, esc});
    EXPECT_EQ(s.goby.files.wildcards[0], "C:\\*.B");
    EXPECT_EQ(s.machine.video(), start);

    Session listed(two_files);
    // Seven Downs in the F1 list reach the wildcard command. Inside it one more Down selects the
    // second slot, so X, completed to C:\X, is stored at index 1.
    listed.run(
        {f(1), down, down, down, down, down, down, down, enter, down, enter, ch('x'), enter, esc});
    EXPECT_EQ(listed.goby.files.wildcards[1], "C:\\X");
    EXPECT_EQ(listed.machine.video(), start);
}

TEST(ExcludeKeys, CtrlF8ThenCtrlF9ThenCtrlF7) {
    const VideoMemory start = start_screen(two_files);
    Session s(two_files);
    s.run({ctrl_f(8), enter, ch('*'), ch('.'), ch('b'), ch('a'), ch('k'), enter, esc,  //
           ctrl_f(9), ch('s'), ch('a'), ch('v'), ch('e'), ch('d'), enter});
    EXPECT_EQ(s.read_host("SAVED.EXL"), "C:\\*.BAK\r\n");
    EXPECT_EQ(s.goby.lists.exclude_file_name, "GOBY.EXL");  // a plain answer names no new file
    EXPECT_EQ(s.machine.video(), start);

    Session loaded(HostFiles{{"A.TXT", "aaaa"}, {"B.TXT", "bb"}, {"SAVED.EXL", "*.old\r\n"}});
    loaded.run({ctrl_f(7), ch('s'), ch('a'), ch('v'), ch('e'), ch('d'), enter});
    // The name is kept as typed, in lower case and without an extension, although the file read is
    // SAVED.EXL. This differs from a name given through GBXL, which is stored in full.
    EXPECT_EQ(loaded.goby.lists.exclude_file_name, "saved");
    EXPECT_EQ(loaded.goby.lists.exclude_list[0], "*.OLD");
    EXPECT_EQ(loaded.goby.screen.last_key, 0);

    // Ctrl-F9 chosen from the third page of F1, answered with one blank.
    Session off(two_files);
    // A single blank is an answer of its own: it empties the exclude file name, where a plain name
    // such as "saved" above leaves it alone.
    off.run(
        {f(1), pgdn, pgdn, down, down, down, down, down, down, down, down, enter, ch(' '), enter});
    EXPECT_EQ(off.goby.lists.exclude_file_name, "");
    EXPECT_EQ(off.machine.video(), start);
}

}  // namespace
}  // namespace goby
