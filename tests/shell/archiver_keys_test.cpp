// The archiver commands as the user reaches them: keys into the main loop, a recording
// program as the archiver and the unpackers, its log and the screen read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "archiver_commands/archive_run.h"
#include "archiver_commands/unpack.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/archiver_commands.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Lines = std::vector<std::string>;

const std::string press_any = "Press any key to continue...";
const std::string ready_zip = "Ready to begin ZIP File construction  <ESC>--EXITS";
constexpr Tone long_tone{1500, 15, 2000};

// Writes "run" and each argument on a line of REC.LOG, and after an "@" argument (bare
// or after -x) the lines of the file it names. Run with STOP in its line, it deletes
// itself, so the next start fails. Its own output would go to the test's terminal.
constexpr const char* recorder = R"(#!/bin/sh
log="$(dirname "$0")/rec.log"
cr=$(printf '\r')
printf 'run\n' >> "$log"
for a in "$@"; do
  printf 'arg:%s\n' "$a" >> "$log"
  case "$a" in
    @*) f=${a#@} ;;
    -x@*) f=${a#-x@} ;;
    *) f= ;;
  esac
  if [ -n "$f" ]; then
    while IFS= read -r line; do printf 'file:%s\n' "${line%$cr}" >> "$log"; done < "$f"
  fi
done
case "$*" in *STOP*) rm -f "$0" ;; esac
)";

struct ArchiverKeysTest : testing::Test {
    ScratchDos scratch;
    // Arguments reach the recorder as the DOS text GOBY wrote.
    // GBOUT is read only in the environment mode.
    Dos dos{DosSetup{{{'C', scratch.root()}},
                     "",
                     {},
                     {"GOBY_NO_PATHCONV=1", "PATH=/usr/bin:/bin", "GBOUT=C:\\OUT"}}};
    HeadlessMachine machine{dos};
    Goby goby{machine};

    void SetUp() override {
        install("rec");
        goby.settings.archiver_program = "C:\\REC.EXE";
        init_screen(goby.screen);
        machine.set_text_mode();
        draw_main_screen(goby);
    }

    std::string host(const std::string& name) const { return scratch.root() + "/" + name; }

    void install(const std::string& name) {
        std::ofstream(host(name)) << recorder;
        chmod(host(name).c_str(), 0755);
    }

    void write_host_file(const std::string& name, const std::string& text) {
        test_files::write_host_file(host(name), text);
    }

    std::string host_file(const std::string& name) const {
        return test_files::read_host_file(host(name));
    }

    // The main screen drawn again with what the test has set, as the user sees it.
    VideoMemory main_screen() {
        draw_main_screen(goby);
        return machine.video();
    }

    void type(const std::string& text) {
        for (const KeyPress key : typed(text)) machine.push_key(key);
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

    // The keys into the main loop; the loop then waits for one more and the test ends.
    void keys(std::initializer_list<KeyPress> ks) {
        machine.push_keys(ks);
        EXPECT_THROW(main_loop(goby), KeysExhausted);
    }

    Lines log() const {
        std::ifstream in(host("rec.log"));
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool message_held(const std::string& text) const {
        const auto& held = machine.held_screens();
        return std::any_of(held.begin(), held.end(),
                           [&](const VideoMemory& v) { return row_text_of(v, 6).find(text) == 1; });
    }

    void mark(const std::string& name, const std::string& directory) {
        add_mark(goby.files.marks, name, directory);
    }
};

TEST_F(ArchiverKeysTest, NameSetGoesStraightToTheStartQuestion) {
    goby.settings.archive_name = "BACKUP.ZIP";
    keys({f(9)});
    // Centred between columns 1 and 80: from column 15.
    EXPECT_EQ(machine.row_text(6).find(ready_zip), 14u) << machine.screen_dump();
    EXPECT_EQ(machine.row_text(6).find("filename given"), std::string::npos);
}

TEST_F(ArchiverKeysTest, EscAtTheStartQuestionRunsNothingAndKeepsTheScreen) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[12] = true;
    mark("X.TXT", "C:\\");
    const VideoMemory before = main_screen();
    keys({f(9), esc});
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(exists("LUMA.MRK"));
    EXPECT_EQ(goby.settings.archive_name, "BACKUP.ZIP");
    EXPECT_TRUE(machine.video() == before) << machine.screen_dump();
    EXPECT_FALSE(machine.in_console_mode());
}

TEST_F(ArchiverKeysTest, MissingNameIsAskedForAndAnEmptyAnswerRunsNothing) {
    keys({f(9)});
    EXPECT_EQ(machine.row_text(6).find("No ZIP filename given!! Zipfile?  "), 1u);

    HeadlessMachine other_machine{dos};
    Goby other{other_machine};
    other.settings.archiver_program = "C:\\REC.EXE";
    init_screen(other.screen);
    other_machine.set_text_mode();
    draw_main_screen(other);
    const VideoMemory before = other_machine.video();
    other_machine.push_keys({f(9), enter});
    EXPECT_THROW(main_loop(other), KeysExhausted);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(other.settings.archive_name.empty());
    EXPECT_TRUE(other_machine.video() == before);
}

TEST_F(ArchiverKeysTest, NameTypedAtTheQuestionStaysWhenTheStartIsRefused) {
    machine.push_keys({f(9)});
    type("backup");
    keys({enter, esc});
    EXPECT_EQ(goby.settings.archive_name, "BACKUP");
    EXPECT_NE(machine.row_text(5).find("Make/Update ZIP file: BACKUP"), std::string::npos);
    EXPECT_TRUE(log().empty());

    // A name that would be cut by its field, or split by a blank, is refused.
    goby.settings.archive_name = "";
    machine.push_keys({f(9)});
    type(std::string(31, 'a'));
    keys({enter});
    EXPECT_TRUE(message_held("Name too long: " + std::string(31, 'A')));
    EXPECT_TRUE(goby.settings.archive_name.empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(ArchiverKeysTest, ZipRunGetsTheLineAndTheListFileWhichThenGoes) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[12] = true;
    mark("X.TXT", "C:\\A\\");
    mark("Y.TXT", "C:\\B\\");
    goby.files.wildcards[2] = "C:\\A\\*.BAS";
    const VideoMemory before = main_screen();
    keys({f(9), enter, ch('q')});
    EXPECT_EQ(log(), (Lines{"run", "arg:-u", "arg:BACKUP.ZIP", "arg:@LUMA.MRK", "file:C:\\A\\X.TXT",
                            "file:C:\\B\\Y.TXT", "file:C:\\A\\*.BAS"}));
    EXPECT_FALSE(exists("LUMA.MRK"));
    EXPECT_EQ(machine.console_lines(), (Lines{"", press_any}));
    EXPECT_EQ(goby.archiver.pause_key, ch('q').scan);
    EXPECT_FALSE(machine.in_console_mode());
    EXPECT_TRUE(machine.video() == before) << machine.screen_dump();
    EXPECT_FALSE(goby.lists.list_file_is_temporary);
}

TEST_F(ArchiverKeysTest, NamedMarkListIsRewrittenAndKept) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.lists.mark_list_name = "KEEP.MRK";
    write_host_file("KEEP.MRK", "C:\\OLD.TXT\r\n");
    mark("X.TXT", "C:\\A\\");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:BACKUP.ZIP", "arg:@KEEP.MRK", "file:C:\\A\\X.TXT"}));
    EXPECT_EQ(host_file("KEEP.MRK"), "C:\\A\\X.TXT\r\n");
}

TEST_F(ArchiverKeysTest, ZooPerFileOptionRunsOncePerMarkWithTheHead) {
    goby.archiver_index = archiver_zoo;
    goby.settings.archive_name = "SRC.ZOO";
    goby.settings.option_on[1] = true;  // "Delete Files"
    mark("X.TXT", "C:\\A\\");
    mark("Y.TXT", "C:\\A\\");
    mark("Z.TXT", "C:\\B\\");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:D", "arg:SRC.ZOO", "arg:C:\\A\\X.TXT",  //
                            "run", "arg:D", "arg:SRC.ZOO", "arg:C:\\A\\Y.TXT",  //
                            "run", "arg:D", "arg:SRC.ZOO", "arg:C:\\B\\Z.TXT"}));
    EXPECT_FALSE(exists("LUMA.MRK"));
    EXPECT_EQ(machine.console_lines(), (Lines{"", press_any}));
}

TEST_F(ArchiverKeysTest, ZooWithoutPerFileOptionRunsOnceWithoutTheList) {
    goby.archiver_index = archiver_zoo;
    goby.settings.archive_name = "SRC.ZOO";
    goby.settings.option_on[4] = true;  // "Add files"
    mark("X.TXT", "C:\\A\\");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:a", "arg:SRC.ZOO"}));
}

TEST_F(ArchiverKeysTest, ViewRunsOnceWithoutAListFileEvenUnderAPerFileOption) {
    goby.archiver_index = archiver_zoo;
    goby.settings.archive_name = "SRC.ZOO";
    goby.settings.option_on[1] = true;
    goby.settings.view_on = true;
    mark("X.TXT", "C:\\A\\");
    mark("Y.TXT", "C:\\A\\");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:v", "arg:SRC.ZOO"}));
    EXPECT_FALSE(exists("LUMA.MRK"));
}

TEST_F(ArchiverKeysTest, PerFileLoopStopsAtTheFirstStartError) {
    goby.archiver_index = archiver_lzh;
    goby.settings.archive_name = "SRC.LZH";
    goby.settings.option_on[12] = true;  // "Update files"
    mark("X.TXT", "C:\\A\\");
    mark("STOP.TXT", "C:\\A\\");  // the recorder deletes itself on this one
    mark("Z.TXT", "C:\\A\\");     // its start fails: the lines after it are not read
    mark("W X.TXT", "C:\\A\\");   // read, it would be named as a name with a blank
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:u", "arg:SRC.LZH", "arg:C:\\A\\X.TXT",  //
                            "run", "arg:u", "arg:SRC.LZH", "arg:C:\\A\\STOP.TXT"}));
    EXPECT_EQ(machine.console_lines(), (Lines{"File not found", "", press_any}));
}

TEST_F(ArchiverKeysTest, PerFileLoopPassesOverEmptyLinesAndAnEmptyListRunsTheHead) {
    goby.archiver_index = archiver_zoo;
    goby.settings.archive_name = "SRC.ZOO";
    goby.settings.option_on[1] = true;
    ArchiverSession session = archiver_session(goby);
    // As F9 writes it: under the list's lock, and known as this session's.
    ASSERT_EQ(machine.dos().lock_list_file("LUMA.MRK"), HostLock::Try::held);
    write_host_file("LUMA.MRK", "C:\\A.TXT\r\n\r\nC:\\B.TXT\r\n");
    machine.dos().list_file_written(true);
    goby.lists.list_file_is_temporary = true;
    machine.push_key(enter);
    run_archiver(session, "D SRC.ZOO  @LUMA.MRK");
    EXPECT_EQ(log(), (Lines{"run", "arg:D", "arg:SRC.ZOO", "arg:C:\\A.TXT",  //
                            "run", "arg:D", "arg:SRC.ZOO", "arg:C:\\B.TXT"}));
    EXPECT_FALSE(exists("LUMA.MRK"));

    std::filesystem::remove(host("rec.log"));
    write_host_file("LUMA.MRK", "");
    machine.push_key(enter);
    run_archiver(session, "D SRC.ZOO  @LUMA.MRK");
    EXPECT_EQ(log(), (Lines{"run", "arg:D", "arg:SRC.ZOO"}));
}

TEST_F(ArchiverKeysTest, PerFileLoopPassesOverALineWithABlankAndSaysSo) {
    goby.archiver_index = archiver_lzh;
    goby.settings.archive_name = "SRC.LZH";
    goby.settings.option_on[4] = true;  // "Move Files"
    mark("A VICTIM.TXT", "C:\\");       // as a list read back from an editor may hold it
    mark("B.TXT", "C:\\");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:m", "arg:SRC.LZH", "arg:C:\\B.TXT"}));
    EXPECT_EQ(machine.console_lines(), (Lines{"Blank in name: C:\\A VICTIM.TXT", "", press_any}));
}

TEST_F(ArchiverKeysTest, NothingRunsWhenTheListOrExcludeFileCannotBeWritten) {
    goby.settings.archive_name = "BACKUP.ZIP";
    mark("X.TXT", "C:\\A\\");
    goby.lists.mark_list_name = "C:\\NOWHERE\\L.MRK";
    keys({f(9), enter});
    EXPECT_TRUE(message_held("Error in creation of: C:\\NOWHERE\\L.MRK"));
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(machine.in_console_mode());

    goby.lists.mark_list_name = "";
    goby.settings.option_on[15] = true;  // "Exclude files"
    goby.lists.exclude_file_name = "C:\\NOWHERE\\X.EXL";
    keys({f(9), enter});
    EXPECT_TRUE(message_held("Error in creation of: C:\\NOWHERE\\X.EXL"));
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(exists("LUMA.MRK"));
}

// LUMA.MRK is the system's own name: a regular file of that name is overwritten and
// removed, while a link there, even the user's own, makes F9 run nothing, and nothing
// is written where it points; the link stays.
TEST_F(ArchiverKeysTest, LumaMrkIsTheSystemsOwnOnlyAsARegularFile) {
    goby.settings.archive_name = "BACKUP.ZIP";
    mark("X.TXT", "C:\\A\\");
    write_host_file("ELSEWHERE.TXT", "precious");
    ASSERT_EQ(symlink(host("ELSEWHERE.TXT").c_str(), host("LUMA.MRK").c_str()), 0);
    keys({f(9), enter});
    EXPECT_TRUE(message_held("Error in creation of: LUMA.MRK"));
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(host_file("ELSEWHERE.TXT"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(host("LUMA.MRK")));

    std::filesystem::remove(host("LUMA.MRK"));
    write_host_file("LUMA.MRK", "C:\\OLD.TXT\r\n");
    keys({f(9), enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:BACKUP.ZIP", "arg:@LUMA.MRK", "file:C:\\A\\X.TXT"}));
    EXPECT_FALSE(exists("LUMA.MRK"));
}

// The exclude file as a stranger's link in a shared working directory, as in /tmp:
// not followed, so nothing runs. Root plays the stranger by giving the link away.
TEST_F(ArchiverKeysTest, NothingRunsWhenTheExcludeFileIsAStrangersLinkInASharedDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[15] = true;
    write_host_file("OUTSIDE/TARGET.TXT", "*.KEEP\r\n");
    ASSERT_EQ(symlink(host("OUTSIDE/TARGET.TXT").c_str(), host("GOBY.EXL").c_str()), 0);
    ASSERT_EQ(lchown(host("GOBY.EXL").c_str(), 4242, 4242), 0);
    chmod(scratch.root().c_str(), 01777);
    keys({f(9), enter});
    chmod(scratch.root().c_str(), 0700);
    EXPECT_TRUE(message_held("Error in creation of: GOBY.EXL"));
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(host_file("OUTSIDE/TARGET.TXT"), "*.KEEP\r\n");
    EXPECT_FALSE(exists("LUMA.MRK"));
}

TEST_F(ArchiverKeysTest, ExcludeFileRewrittenUnlessItHoldsMoreThanTheListTookIn) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[15] = true;
    goby.lists.exclude_list[0] = "*.BAK";
    goby.lists.exclude_list[4] = "*.TMP";
    write_host_file("GOBY.EXL", "*.OLD\r\n");
    keys({f(9), enter, enter});
    EXPECT_EQ(host_file("GOBY.EXL"), "*.BAK\r\n*.TMP\r\n");
    EXPECT_EQ(log(), (Lines{"run", "arg:-x@GOBY.EXL", "file:*.BAK", "file:*.TMP", "arg:BACKUP.ZIP",
                            "arg:@LUMA.MRK"}));

    // Twenty lines, as many as the list takes in: the file is the list's to rewrite.
    std::filesystem::remove(host("rec.log"));
    std::string full_file;
    for (int i = 1; i <= 20; ++i) full_file += "*." + std::to_string(i) + "\r\n";
    write_host_file("GOBY.EXL", full_file);
    keys({f(9), enter, enter});
    EXPECT_EQ(host_file("GOBY.EXL"), "*.BAK\r\n*.TMP\r\n");
    EXPECT_EQ(log(), (Lines{"run", "arg:-x@GOBY.EXL", "file:*.BAK", "file:*.TMP", "arg:BACKUP.ZIP",
                            "arg:@LUMA.MRK"}));

    std::filesystem::remove(host("rec.log"));
    std::string long_file;
    for (int i = 1; i <= 21; ++i) long_file += "*." + std::to_string(i) + "\r\n";  // one over
    write_host_file("GOBY.EXL", long_file);
    keys({f(9), enter, enter});
    EXPECT_EQ(host_file("GOBY.EXL"), long_file);
    EXPECT_EQ(log(), (Lines{"run", "arg:-x@LUMA0000.EXL", "file:*.BAK", "file:*.TMP",
                            "arg:BACKUP.ZIP", "arg:@LUMA.MRK"}));
    EXPECT_FALSE(exists("LUMA0000.EXL"));
}

// The temporary exclude file takes the first of its names that no file holds, whatever
// the case of the host name, and goes after the run: the user's files stay as they were,
// the exclude file of 25 lines among them, even when it is called LUMA.EXL.
TEST_F(ArchiverKeysTest, TheTemporaryExcludeFileTakesANameNoFileHolds) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[15] = true;
    goby.lists.exclude_list[0] = "*.BAK";
    std::string long_file;
    for (int i = 1; i <= 25; ++i) long_file += "*." + std::to_string(i) + "\r\n";
    struct Case {
        std::string exclude_file;
        Lines other_files;
        std::string handed_over;
    };
    const Case cases[] = {
        {"LUMA.EXL", {}, "LUMA0000.EXL"},
        {"GOBY.EXL", {"LUMA.EXL"}, "LUMA0000.EXL"},
        {"GOBY.EXL", {"LUMA0000.EXL", "luma0001.exl"}, "LUMA0002.EXL"},
    };
    for (const Case& c : cases) {
        write_host_file(c.exclude_file, long_file);
        for (const std::string& name : c.other_files) write_host_file(name, "mine\r\n");
        goby.lists.exclude_file_name = c.exclude_file;
        std::filesystem::remove(host("rec.log"));
        keys({f(9), enter, enter});
        EXPECT_EQ(log(), (Lines{"run", "arg:-x@" + c.handed_over, "file:*.BAK", "arg:BACKUP.ZIP",
                                "arg:@LUMA.MRK"}))
            << c.handed_over;
        EXPECT_EQ(host_file(c.exclude_file), long_file);
        for (const std::string& name : c.other_files) {
            EXPECT_EQ(host_file(name), "mine\r\n") << name;
            std::filesystem::remove(host(name));
        }
        EXPECT_FALSE(exists(c.handed_over));
        std::filesystem::remove(host(c.exclude_file));
    }
}

// A line the exclude list passed over as too long is still the user's: the file is
// handed over in a copy and stays as it was.
TEST_F(ArchiverKeysTest, ExcludeFileWithALineTooLongForTheListIsKept) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.settings.option_on[15] = true;
    goby.lists.exclude_list[0] = "*.BAK";
    const std::string user_file = "C:\\" + std::string(300, 'D') + "\\*.TMP\r\n*.BAK\r\n";
    write_host_file("GOBY.EXL", user_file);
    keys({f(9), enter, enter});
    EXPECT_EQ(host_file("GOBY.EXL"), user_file);
    const Lines ran = log();
    ASSERT_GE(ran.size(), 3u);
    EXPECT_NE(ran[1], "arg:-x@GOBY.EXL");
    EXPECT_EQ(ran[2], "file:*.BAK");
}

TEST_F(ArchiverKeysTest, LinePast255RunsNothing) {
    goby.settings.archive_name = "BACKUP.ZIP";
    goby.lists.mark_list_name = "C:\\" + std::string(240, 'M') + ".MRK";
    mark("X.TXT", "C:\\A\\");
    keys({f(9), enter});
    EXPECT_TRUE(message_held("Command line too long"));
    EXPECT_TRUE(log().empty());
}

TEST_F(ArchiverKeysTest, UnpackUnderArcRunsItsUnpackerWithArchiveAndDirectory) {
    install("arc");
    goby.archiver_index = archiver_arc;
    goby.settings.archive_name = "OLD.ARC";
    goby.archiver.unpack_output = "C:\\TMP";
    const VideoMemory before = main_screen();
    keys({ctrl_f(2), enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:x", "arg:OLD.ARC", "arg:C:\\TMP"}));
    EXPECT_EQ(machine.console_lines(), (Lines{"", press_any}));
    EXPECT_TRUE(machine.video() == before);
}

TEST_F(ArchiverKeysTest, ZipIsUnpackedByPkunzip) {
    install("pkunzip");
    goby.settings.archive_name = "BACKUP.ZIP";
    keys({ctrl_f(2), enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:BACKUP.ZIP"}));  // the empty destination
    goby.settings_state.editor_global = "%ENV";
    keys({ctrl_f(2), enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:BACKUP.ZIP", "run", "arg:BACKUP.ZIP", "arg:C:\\OUT"}));
}

TEST(OwnPrograms, UnpackersAreTakenFromDriveYFirst) {
    ScratchDos c_drive;
    ScratchDos y_drive;
    Dos dos{DosSetup{{{'C', c_drive.root()}, {'Y', y_drive.root()}},
                     "",
                     {},
                     {"GOBY_NO_PATHCONV=1", "PATH=/usr/bin:/bin"}}};
    HeadlessMachine machine{dos};
    Goby goby{machine};
    init_screen(goby.screen);
    machine.set_text_mode();
    draw_main_screen(goby);
    // A host pkunzip where the user stands, and GOBY's own on Y:.
    for (const std::string& dir : {c_drive.root(), y_drive.root()}) {
        std::ofstream(dir + "/pkunzip")
            << "#!/bin/sh\necho \"$0\" > " << c_drive.root() << "/ran\n";
        chmod((dir + "/pkunzip").c_str(), 0755);
    }
    goby.settings.archive_name = "BACKUP.ZIP";
    machine.push_keys({ctrl_f(2), enter});
    EXPECT_THROW(main_loop(goby), KeysExhausted);
    std::ifstream ran(c_drive.root() + "/ran");
    std::string started;
    std::getline(ran, started);
    EXPECT_EQ(started, y_drive.root() + "/pkunzip");
}

TEST_F(ArchiverKeysTest, UnpackRefusals) {
    goby.archiver_index = archiver_lzh;
    keys({ctrl_f(2)});
    EXPECT_TRUE(message_held("No zip file specified!!"));
    EXPECT_EQ(machine.tones().back(), long_tone);

    goby.settings.archive_name = "SRC.LZH";
    keys({ctrl_f(2)});
    EXPECT_TRUE(message_held("Unarchiver not found!!"));
    EXPECT_TRUE(log().empty());
}

TEST_F(ArchiverKeysTest, ListingWithoutNameDoesNothingAndWithOneRunsTheView) {
    const VideoMemory before = main_screen();
    keys({ctrl_f(10)});
    EXPECT_TRUE(machine.video() == before);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1500, 15, 0}}));  // the click alone

    goby.settings.archive_name = "BACKUP.ZIP";
    keys({ctrl_f(10), enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:-v", "arg:BACKUP.ZIP"}));

    // Each format's own listing switch.
    for (const int format : {archiver_arc, archiver_pak, archiver_zoo, archiver_lzh}) {
        goby.archiver_index = format;
        keys({ctrl_f(10), enter});
    }
    EXPECT_EQ(log(), (Lines{"run", "arg:-v", "arg:BACKUP.ZIP", "run", "arg:v", "arg:BACKUP.ZIP",
                            "run", "arg:-v", "arg:BACKUP.ZIP", "run", "arg:v", "arg:BACKUP.ZIP",
                            "run", "arg:v", "arg:BACKUP.ZIP"}));
}

TEST_F(ArchiverKeysTest, HelpRunsTheArchiverWithHUnderLzhOnly) {
    goby.archiver_index = archiver_lzh;
    keys({ctrl_f(1), enter});
    goby.archiver_index = archiver_zip;
    keys({ctrl_f(1), enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:h", "run"}));
    EXPECT_EQ(machine.console_lines(), (Lines{"", press_any}));

    goby.settings.archiver_program = "C:\\UTILS\\PKZ*.EXE";
    keys({ctrl_f(1)});
    EXPECT_TRUE(message_held("Archiver specified by wildcard!"));
    keys({ctrl_f(10)});
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(ArchiverKeysTest, OutputPathGetsItsBackslashUnlessItNamesAVariable) {
    machine.push_keys({alt_f(9)});
    type("d:\\out");
    keys({enter});
    EXPECT_EQ(goby.settings.output_path, "D:\\OUT\\");

    machine.push_keys({alt_f(9)});
    type("%outdir");
    keys({enter});
    EXPECT_EQ(goby.settings.output_path, "%OUTDIR");

    machine.push_keys({alt_f(9)});
    type("c:\\x");
    keys({up});
    EXPECT_EQ(goby.settings.output_path, "%OUTDIR");

    machine.push_keys({alt_f(9)});
    type("c:\\" + std::string(22, 'd'));  // 26 with its backslash
    keys({enter});
    EXPECT_EQ(goby.settings.output_path, "%OUTDIR");
    EXPECT_TRUE(message_held("Name too long: C:\\" + std::string(22, 'D') + "\\"));

    machine.push_keys({alt_f(9)});
    keys({enter});
    EXPECT_TRUE(goby.settings.output_path.empty());
}

TEST_F(ArchiverKeysTest, OutputPathPromptShowsCurrentWhenNoneIsSet) {
    keys({alt_f(9)});
    EXPECT_EQ(machine.row_text(6).find("Path to output file: Default= Current "), 1u);
}

TEST_F(ArchiverKeysTest, UnpackDirectoryTypedEmptiedAndShown) {
    machine.push_keys({ctrl_f(3)});
    type("c:\\tmp");
    keys({enter});
    EXPECT_EQ(goby.archiver.unpack_output, "C:\\TMP");

    machine.push_keys({ctrl_f(3)});
    type("a b");
    keys({enter});
    EXPECT_TRUE(message_held("Blank in name: A B"));
    EXPECT_EQ(goby.archiver.unpack_output, "C:\\TMP");

    keys({ctrl_f(3), enter, ctrl_f(3)});
    EXPECT_TRUE(goby.archiver.unpack_output.empty());
    EXPECT_EQ(machine.row_text(6).find("Current Un-arc output:Current "), 1u);
}

TEST_F(ArchiverKeysTest, ArchiveNameAtF10) {
    machine.push_keys({f(10)});
    type("new.zip");
    keys({enter});
    EXPECT_EQ(goby.settings.archive_name, "NEW.ZIP");
    EXPECT_NE(machine.row_text(5).find("Make/Update ZIP file: NEW.ZIP"), std::string::npos);

    keys({f(10)});
    EXPECT_EQ(machine.row_text(6).find("ZIP file name: NEW.ZIP"), 1u);

    // 31 characters do not fit the record's field: refused, the name stays.
    const std::string long_name = std::string(27, 'N') + ".ZIP";
    machine.push_keys({f(10)});
    type(long_name);
    keys({enter});
    EXPECT_TRUE(message_held("Name too long: " + long_name));
    EXPECT_EQ(goby.settings.archive_name, "NEW.ZIP");

    // No extension is added: the archiver programs add their own.
    machine.push_keys({f(10)});
    type("backup");
    keys({enter});
    EXPECT_EQ(goby.settings.archive_name, "BACKUP");
}

TEST_F(ArchiverKeysTest, ArchiveNameEmptiedByEnterAlone) {
    goby.settings.archive_name = "OLD.ZIP";
    keys({f(10), enter});
    EXPECT_TRUE(goby.settings.archive_name.empty());
    EXPECT_NE(machine.row_text(5).find("Make/Update ZIP file: None "), std::string::npos);
    keys({f(10), esc});
    EXPECT_TRUE(goby.settings.archive_name.empty());
}

TEST_F(ArchiverKeysTest, F9ChosenFromTheFunctionKeyListRuns) {
    goby.settings.archive_name = "BACKUP.ZIP";
    keys({f(1), down, down, down, down, down, down, down, down, enter, enter, enter});
    EXPECT_EQ(log(), (Lines{"run", "arg:BACKUP.ZIP", "arg:@LUMA.MRK"}));
}

TEST(UnpackNames, UnpackerAndDestination) {
    EXPECT_EQ(unpacker_name(archiver_zip), "PKUNZIP");
    EXPECT_EQ(unpacker_name(archiver_pak), "PKUNPAK");
    EXPECT_EQ(unpacker_name(archiver_lzh), "LHA*");
    EXPECT_EQ(unpack_line(archiver_zoo, "A.ZOO", ""), "e A.ZOO ");
    EXPECT_EQ(unpack_line(archiver_pak, "A.PAK", "D:\\"), "A.PAK D:\\");

    const Dos with_gbout(DosSetup{{{'C', "/"}}, "", {}, {"GBOUT=d:\\o", "U=e:\\u"}});
    const Dos without(DosSetup{{{'C', "/"}}, "", {}, {"U=e:\\u"}});
    EXPECT_EQ(unpack_destination(with_gbout, "%ENV", "C:\\TMP"), "D:\\O");
    EXPECT_EQ(unpack_destination(with_gbout, "", "C:\\TMP"), "C:\\TMP");
    EXPECT_EQ(unpack_destination(without, "%ENV", "%U"), "E:\\U");
    EXPECT_EQ(unpack_destination(without, "%ENV", "%NONE"), "");
    EXPECT_EQ(unpack_destination(without, "", "%U"), "%U");
}

}  // namespace
}  // namespace goby
