#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "platform/dos/dos_fixture.h"
#include "platform/dos/dos_list_copy.h"
#include "platform/terminal/pty_session.h"

namespace goby {
namespace {

using testing::DosTree;

// Writes each argument it gets on a line of its own, next to itself.
constexpr const char* recorder =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/args.out\"\nexit 3\n";

TEST(DosProgram, StartErrorsAreDosCodes) {
    DosTree tree;
    tree.dir("tools");
    tree.file("tools/plain.txt", "text", 0644);
    tree.file("tools/nohash", "echo hi\n", 0755);
    tree.file("tools/badint", "#!/nonexistent/interpreter\n", 0755);
    tree.file("tools/rec", recorder, 0755);
    struct Case {
        const char* program;
        int code;
    };
    const std::vector<Case> cases = {
        {"C:\\TOOLS\\MISSING.EXE", dos_file_not_found},
        {"C:\\NODIR\\PKZIP.EXE", dos_file_not_found},
        {"C:\\TOOLS", dos_access_denied},
        {"C:\\TOOLS\\PLAIN.TXT", dos_access_denied},
        {"C:\\TOOLS\\NOHASH.EXE", dos_bad_format},
        {"C:\\TOOLS\\BADINT.EXE", dos_bad_format},
        {"C:\\TOOLS\\REC.EXE", dos_ok},  // it exits with 3: a run all the same
    };
    for (const auto& c : cases) EXPECT_EQ(tree.dos().exec(c.program, ""), c.code) << c.program;
    EXPECT_EQ(tree.read("tools/args.out"), "");
}

TEST(DosProgram, ExitStatusOfTheLastRunBesideTheStartError) {
    DosTree tree;
    tree.file("rec", recorder, 0755);
    tree.file("ok", "#!/bin/sh\nexit 0\n", 0755);
    tree.file("killed", "#!/bin/sh\nkill -TERM $$\n", 0755);
    struct Case {
        const char* program;
        int code;
        int exit_status;
    };
    // A failed start leaves no status of an earlier run behind.
    const std::vector<Case> cases = {{"C:\\REC.EXE", dos_ok, 3},
                                     {"C:\\MISSING.EXE", dos_file_not_found, 0},
                                     {"C:\\KILLED.EXE", dos_ok, 128 + SIGTERM},
                                     {"C:\\OK.EXE", dos_ok, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(tree.dos().exec(c.program, ""), c.code) << c.program;
        EXPECT_EQ(tree.dos().exit_status(), c.exit_status) << c.program;
    }
}

TEST(DosProgram, DosPathsInArgumentsArriveAsHostPaths) {
    DosTree tree;
    tree.file("rec", recorder, 0755);
    tree.dir("My Work");
    tree.file("My Work/a file.txt");
    tree.file("luma.mrk");
    tree.file("goby.exl");
    tree.file("a$b;c");
    tree.file("x`y");
    const std::string line =
        "-a -r C:\\MYWORK~1\\AFILE~1.TXT @C:\\MYWORK~1\\NEW.MRK @LUMA.MRK -bC:\\MYWORK~1\\ "
        "-x@GOBY.EXL C:\\MYWORK~1\\*.TXT MYWORK~1\\AFILE~1.TXT A$B_C~1 X`Y /X http://h/p "
        "NOFILE.TXT";
    ASSERT_EQ(tree.dos().exec("C:\\REC.EXE", line), dos_ok);
    const std::string dir = tree.path("My Work");
    // The lists that exist go as copies (their own test below); the rest is translated.
    const std::string args = std::regex_replace(
        tree.read("args.out"),
        std::regex("/[^\n]*/goby-lists-" + std::to_string(getpid()) + "-[^/]*/"), "{copy}/");
    EXPECT_EQ(args, "-a\n-r\n" + dir + "/a file.txt\n@" + dir + "/NEW.MRK\n@{copy}/luma.mrk\n-b" +
                        dir + "/\n-x@{copy}/goby.exl\n" + dir +
                        "/*.TXT\nMy Work/a file.txt\na$b;c\nx`y\n/X\nhttp://h/p\n"
                        "NOFILE.TXT\n");
}

// Keeps a copy of every list it is handed, under the list's own name.
constexpr const char* list_keeper =
    "#!/bin/sh\nd=\"${0%/*}/kept\"; mkdir -p \"$d\"; : > \"$d/args\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args\"; f=${a#-x}; f=${f#@}\n"
    "  [ \"$f\" != \"$a\" ] && cp \"$f\" \"$d/${f##*/}\"; done; exit 0\n";

TEST(DosProgram, ListsAreHandedOverAsHostFormCopies) {
    DosTree tree;
    tree.file("keep", list_keeper, 0755);
    tree.dir("Work Dir");
    for (const char* name : {"Work Dir/Main.bas", "Work Dir/UTIL.BAS", "Work Dir/notes.txt",
                             "Work Dir/Long Name Here.bas", "Work Dir/.hidden.bas", "a.txt"})
        tree.file(name);
    const std::string luma =
        "C:\\WORKDI~1\\NOTES.TXT\r\nC:\\WORKDI~1\\*.BAS\r\n\r\nA.TXT\r\nC:\\NONE\\*.ZZZ\r\n"
        "C:\\WORKDI~1\\GONE.TXT\r\nQ:\\UNMAPPED.TXT\r\n\x1a";
    const std::string exclude = "*.BAK\r\nC:\\WORKDI~1\\U*.*\r\n";
    tree.file("LUMA.MRK", luma);
    tree.file("GOBY.EXL", exclude);
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u  -x@GOBY.EXL BACKUP.ZIP  @LUMA.MRK"), dos_ok);
    const std::string work = tree.path("Work Dir");
    // Each DOS path its host path; the mask as the files DOS matching finds (no hidden
    // ones); what matches nothing or cannot be mapped stays for the program to report.
    EXPECT_EQ(tree.read("kept/LUMA.MRK"), work + "/notes.txt\n" + work + "/Long Name Here.bas\n" +
                                              work + "/Main.bas\n" + work + "/UTIL.BAS\n" +
                                              tree.path("a.txt") + "\n" + tree.path("NONE") +
                                              "/*.ZZZ\n" + work + "/GONE.TXT\nQ:\\UNMAPPED.TXT\n");
    // A mask without a directory keeps naming files in every directory.
    EXPECT_EQ(tree.read("kept/GOBY.EXL"), "*.BAK\n" + work + "/UTIL.BAS\n");
    // The files GOBY wrote are untouched and the copies are gone after the run.
    EXPECT_EQ(tree.read("LUMA.MRK"), luma);
    EXPECT_EQ(tree.read("GOBY.EXL"), exclude);
    std::istringstream args(tree.read("kept/args"));
    std::string arg;
    std::vector<std::string> copies;
    while (std::getline(args, arg)) {
        if (arg.find('@') != std::string::npos) copies.push_back(arg.substr(arg.find('@') + 1));
    }
    ASSERT_EQ(copies.size(), 2u);
    for (const std::string& copy : copies) EXPECT_NE(access(copy.c_str(), F_OK), 0) << copy;
}

// A list line longer than a list reader takes is refused, as the menus refuse it: the
// start names it, and the program gets the rest.
TEST(DosProgram, AListLineTooLongIsRefusedAndLeftOut) {
    DosTree tree;
    tree.file("keep", list_keeper, 0755);
    tree.file("a.txt");
    const std::string long_line = "C:\\" + std::string(list_line_capacity - 2, 'X');
    tree.file("LUMA.MRK", "A.TXT\r\n" + long_line + "\r\n");
    std::vector<std::string> notes;
    const auto note = [&notes](std::string_view line) { notes.emplace_back(line); };
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u BACKUP.ZIP @LUMA.MRK", ListMasks::expanded, note),
              dos_ok);
    EXPECT_EQ(notes, (std::vector<std::string>{"Name too long: " + long_line}));
    EXPECT_EQ(tree.read("kept/LUMA.MRK"), tree.path("a.txt") + "\n");
    // One character less is a line a reader takes whole.
    tree.file("LUMA.MRK", long_line.substr(1) + "\r\n");
    notes.clear();
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "@LUMA.MRK", ListMasks::expanded, note), dos_ok);
    EXPECT_TRUE(notes.empty());
}

// A copy that cannot be written runs nothing: the list as GOBY wrote it names DOS
// paths, which the program would refuse. The start says why.
TEST(DosProgram, AListCopyThatCannotBeWrittenRunsNothing) {
    DosTree tree;
    tree.file("rec", recorder, 0755);
    tree.file("a.txt");
    tree.file("LUMA.MRK", "A.TXT\r\n");
    const pid_t child = fork();
    if (child == 0) {
        // No byte may be written: the copy fails as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        std::string said;
        const int code = tree.dos().exec("C:\\REC.EXE", "@LUMA.MRK", ListMasks::expanded,
                                         [&said](std::string_view line) { said += line; });
        const bool named =
            said.starts_with("Cannot write the copy of LUMA.MRK for the program in ") &&
            said.ends_with(": File too large; nothing run");
        _exit(code == dos_write_fault && named ? 0 : 10);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(access(tree.path("args.out").c_str(), F_OK), 0);
}

// A host path with a line break would be two lines of the copy: the name is left out,
// named for GOBY to say so, and the run's status says a file was not taken.
TEST(DosProgram, ANameWhoseHostPathBreaksTheLineIsLeftOut) {
    DosTree tree;
    tree.file("keep", list_keeper, 0755);
    tree.file("odd\nname.txt");
    tree.file("plain.txt");
    const std::string odd = tree.dos().dos_path(tree.path("odd\nname.txt")).value_or("?");
    tree.file("LUMA.MRK", odd + "\r\nC:\\PLAIN.TXT\r\nC:\\*.TXT\r\n");
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u BACKUP.ZIP @LUMA.MRK"), dos_ok);
    const std::string plain = tree.path("plain.txt");
    EXPECT_EQ(tree.read("kept/LUMA.MRK"), plain + "\n" + plain + "\n");
    EXPECT_EQ(tree.dos().names_not_handed_on(), (std::vector<std::string>{odd, odd}));
    EXPECT_EQ(tree.dos().exit_status(), 1);
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u BACKUP.ZIP C:\\PLAIN.TXT"), dos_ok);
    EXPECT_TRUE(tree.dos().names_not_handed_on().empty());
    EXPECT_EQ(tree.dos().exit_status(), 0);
}

// A line that recurses leaves each mask of its list to the program, as the host
// directory and the DOS mask; the exclude list's masks are still expanded.
TEST(DosProgram, ARecursingLineHandsItsMasksOverWithTheirDirectory) {
    DosTree tree;
    tree.file("keep", list_keeper, 0755);
    tree.dir("Work Dir");
    tree.dir("Work Dir/Sub");
    for (const char* name : {"Work Dir/Main.bas", "Work Dir/UTIL.BAS", "Work Dir/notes.txt",
                             "Work Dir/Sub/deep.bas", "a.txt"})
        tree.file(name);
    tree.file("LUMA.MRK", "C:\\WORKDI~1\\*.BAS\r\n*.TXT\r\nC:\\WORKDI~1\\NOTES.TXT\r\n");
    tree.file("GOBY.EXL", "C:\\WORKDI~1\\U*.*\r\n");
    ASSERT_EQ(
        tree.dos().exec("C:\\KEEP.EXE", "-r -x@GOBY.EXL BACKUP.ZIP @LUMA.MRK", ListMasks::below),
        dos_ok);
    const std::string work = tree.path("Work Dir");
    EXPECT_EQ(tree.read("kept/LUMA.MRK"),
              work + "/*.BAS\n" + tree.path("*.TXT") + "\n" + work + "/notes.txt\n");
    EXPECT_EQ(tree.read("kept/GOBY.EXL"), work + "/UTIL.BAS\n");
}

// Below a drive's root, a program runs in the DOS current directory; a relative name
// stays relative while it stays below there, and one that climbs out of it is given
// whole.
TEST(DosProgram, RunsInTheDosCurrentDirectoryWithRelativeNamesKeptRelative) {
    DosTree tree;
    tree.dir("work");
    tree.dir("work/sub");
    tree.file("work/file.txt");
    tree.file("work/sub/here.txt");
    tree.file("rec",
              "#!/bin/sh\npwd > \"${0%/*}/pwd.out\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/args.out\"\n",
              0755);
    Dos dos(DosSetup{{{'C', tree.root()}}, tree.path("work/sub"), {}, {}});
    ASSERT_EQ(dos.current_directory(), "C:\\WORK\\SUB");
    ASSERT_EQ(
        dos.exec("C:\\REC.EXE", "..\\FILE.TXT HERE.TXT ..\\..\\REC.EXE .\\HERE.TXT ..\\NEW.TXT"),
        dos_ok);
    EXPECT_EQ(tree.read("pwd.out"), tree.path("work/sub") + "\n");
    EXPECT_EQ(tree.read("args.out"), tree.path("work/file.txt") + "\nhere.txt\n" +
                                         tree.path("rec") + "\nhere.txt\n..\\NEW.TXT\n");
}

TEST(DosProgram, PathConversionCanBeTurnedOff) {
    DosTree tree({"GOBY_NO_PATHCONV=1"});
    tree.file("rec", recorder, 0755);
    ASSERT_EQ(tree.dos().exec("REC.EXE", "  C:\\REC.EXE    @REC.EXE "), dos_ok);
    EXPECT_EQ(tree.read("args.out"), "C:\\REC.EXE\n@REC.EXE\n");
}

TEST(DosProgram, ChildrenGetTheHostEnvironmentUnchanged) {
    DosTree tree({"http_proxy=a", "HTTP_PROXY=b", "PATH=/usr/bin:/bin", "Odd=x y"});
    tree.file("envrec", "#!/bin/sh\n/usr/bin/env > \"${0%/*}/env.out\"\n", 0755);
    ASSERT_EQ(tree.dos().exec("ENVREC.EXE", ""), dos_ok);
    const std::string env = tree.read("env.out");
    for (const char* entry :
         {"http_proxy=a\n", "HTTP_PROXY=b\n", "PATH=/usr/bin:/bin\n", "Odd=x y\n"})
        EXPECT_NE(env.find(entry), std::string::npos) << entry;
}

TEST(DosEnvironment, NamesMatchWithoutCaseAndPathsShowInDosForm) {
    DosTree tree;
    tree.dir("usr");
    tree.dir("usr/bin");
    tree.dir("usr/lib");
    tree.file("usr/bin/vim", "#!/bin/sh\n", 0755);
    tree.dir("opt");
    tree.dir("opt/My Tools");
    tree.dir("opt/My Tools/bin");
    tree.file("README.TXT");
    const std::string root = tree.root();
    Dos dos(DosSetup{
        {{'C', root}, {'Z', "/"}},
        root,
        {"GOBY.CFG"},
        {"PATH=" + root + "/usr/bin::" + root + "/opt/My Tools/bin:relative/bin:" + root +
             "/no such/dir",
         "http_proxy=low", "HTTP_PROXY=up", "gbxl=C:\\X.EXL", "SHELL=" + root + "/usr/bin/vim",
         "GBOUT=" + root + "/out", "GBXL2=" + root + "/lists/x.exl",
         "EDIT=" + root + "/usr/bin/vim", "TEMP=/nonexistent/tmp", "HOME=" + root,
         "OTHER=" + root + "/readme.txt", "LIBS=" + root + "/usr/lib::" + root + "/opt/My Tools",
         "EDITOR=" + root + "/usr/bin/vim -f", "URL=http://h/p", "WORDS=some/relative/path"}});
    struct Case {
        const char* name;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"path", "C:\\USR\\BIN;C:\\OPT\\MYTOOL~1\\BIN;C:\\NOSUCH~1\\DIR"},
        {"Http_Proxy", "up"},
        {"GBXL", "C:\\X.EXL"},
        {"COMSPEC", "C:\\USR\\BIN\\VIM.EXE"},
        {"GBOUT", "C:\\OUT"},
        {"GBXL2", "C:\\LISTS\\X.EXL"},
        {"EDIT", "C:\\USR\\BIN\\VIM.EXE"},
        {"TEMP", "Z:\\NONEXI~1\\TMP"},
        {"HOME", "C:\\"},
        {"OTHER", "C:\\README~1.TXT"},  // not the README.TXT that is there
        {"LIBS", "C:\\USR\\LIB;C:\\OPT\\MYTOOL~1"},
        {"EDITOR", root + "/usr/bin/vim -f"},
        {"URL", "http://h/p"},
        {"WORDS", "some/relative/path"},
        {"MISSING", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dos.env(c.name), c.value) << c.name;
    EXPECT_EQ(dos.params(), (std::vector<std::string>{"GOBY.CFG"}));
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

using testing::DosTree;

TEST(DosProgram, InterruptsBelongToTheChildWhileItRuns) {
    DosTree tree;
    // The child interrupts its parent, as a Ctrl-C on the terminal would reach both.
    tree.file("intr", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nsleep 0.2\n", 0755);
    EXPECT_EQ(tree.dos().exec("C:\\INTR.EXE", ""), dos_ok);
    // Still here, and the signals are ours again afterwards.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

// Writes its pid, its process group and its terminal's foreground group (-1: none).
constexpr const char* job_reporter =
    "#!/bin/sh\nread -r pid name state parent group session tty foreground rest < /proc/$$/stat\n"
    "echo \"$pid $group $foreground\" > \"${0%/*}/job.out\"\n";

struct JobReport {
    pid_t pid = 0;
    pid_t group = 0;
    pid_t foreground = 0;
};

JobReport job_report(const DosTree& tree) {
    JobReport report;
    std::istringstream(tree.read("job.out")) >> report.pid >> report.group >> report.foreground;
    return report;
}

// On a terminal, a run is a job of its own, as a shell starts one: Ctrl-C and Ctrl-Z reach
// it and not GOBY. The terminal is GOBY's again afterwards, also after a start that failed
// once the child had taken it.
TEST(DosProgramJob, TheRunLeadsAProcessGroupThatHasTheTerminal) {
    DosTree tree;
    tree.file("job", job_reporter, 0755);
    tree.file("nohash", "echo hi\n", 0755);
    test_pty::PtySession session(
        [&] {
            if (tree.dos().exec("C:\\JOB.EXE", "") != dos_ok) return 1;
            if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return 2;
            if (tree.dos().exec("C:\\NOHASH.EXE", "") != dos_bad_format) return 3;
            if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return 4;
            return 0;
        },
        {});
    EXPECT_EQ(session.wait_for_exit(), 0);
    const JobReport job = job_report(tree);
    EXPECT_GT(job.pid, 0);
    EXPECT_EQ(job.group, job.pid);
    EXPECT_EQ(job.foreground, job.pid);
}

TEST(DosProgramJob, WithoutATerminalTheRunStillLeadsAProcessGroup) {
    DosTree tree;
    tree.file("job", job_reporter, 0755);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal, as under cron
        _exit(tree.dos().exec("C:\\JOB.EXE", "") == dos_ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const JobReport job = job_report(tree);
    EXPECT_GT(job.pid, 0);
    EXPECT_EQ(job.group, job.pid);
    EXPECT_EQ(job.foreground, -1);
}

TEST(DosProgram, AnArgumentListTooLongForTheHostIsCode10) {
    DosTree tree;
    tree.file("rec", "#!/bin/sh\nexit 0\n", 0755);
    const std::string huge(4 * 1024 * 1024, 'a');
    EXPECT_EQ(tree.dos().exec("C:\\REC.EXE", huge), dos_bad_environment);
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

using testing::DosTree;

TEST(DosProgramDrive, TheProgramsAreFoundFromGobysOwnPlace) {
    DosTree tree;
    tree.dir("build");
    tree.dir("build/libexec");
    tree.dir("build/libexec/goby");
    tree.file("build/libexec/goby/pkzip", "#!/bin/sh\n", 0755);
    tree.dir("usr");
    tree.dir("usr/bin");
    tree.dir("usr/libexec");
    tree.dir("usr/libexec/goby");
    tree.file("usr/libexec/goby/pkzip", "#!/bin/sh\n", 0755);
    tree.dir("lone");
    EXPECT_EQ(program_directory(tree.path("build/goby")), tree.path("build/libexec/goby"));
    EXPECT_EQ(program_directory(tree.path("usr/bin/goby")), tree.path("usr/libexec/goby"));
    EXPECT_EQ(program_directory(tree.path("lone/goby")), std::nullopt);

    std::vector<std::pair<char, std::string>> drives{{'C', "/w"}, {'Z', "/"}};
    add_program_drive(drives, tree.path("usr/bin/goby"));
    EXPECT_EQ(drives.back(), std::make_pair('Y', tree.path("usr/libexec/goby")));
    // GOBY_DRIVES may put Y: elsewhere; then it stays there.
    std::vector<std::pair<char, std::string>> placed{{'y', "/opt/mine"}};
    add_program_drive(placed, tree.path("usr/bin/goby"));
    EXPECT_EQ(placed, (std::vector<std::pair<char, std::string>>{{'y', "/opt/mine"}}));
}

TEST(DosProgramDrive, YComesFirstOnTheDosPath) {
    DosTree tree;
    tree.dir("progs");
    tree.dir("bin");
    Dos with(DosSetup{{{'C', tree.root()}, {'Y', tree.path("progs")}},
                      tree.root(),
                      {},
                      {"PATH=" + tree.path("bin")}});
    EXPECT_EQ(with.env("PATH"), "Y:\\;C:\\BIN");
    Dos without(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {"PATH=" + tree.path("bin")}});
    EXPECT_EQ(without.env("PATH"), "C:\\BIN");
}

}  // namespace
}  // namespace goby
