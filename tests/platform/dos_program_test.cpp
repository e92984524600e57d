/*
 * Runs small shell scripts through exec and checks what reaches them: arguments, working
 * directory, environment and signals, and which DOS code comes back when one cannot start. A
 * script that reports does so by writing args.out, pwd.out or env.out beside itself, and the test
 * reads that file after exec returns, so exec must have waited for the child. The environment test
 * starts no program and reads host variables back in DOS form through env.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/dos_fixture.h"

namespace goby {
namespace {

using testing::DosTree;

// Writes each argument it gets on a line of its own, next to itself.
constexpr const char* recorder =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/args.out\"\nexit 3\n";

// A program that started gives dos_ok whatever its exit status. An .EXE name also finds a host
// file without an extension, as NOHASH.EXE finds tools/nohash.
TEST(DosProgram, StartErrorsAreDosCodes) {
    DosTree tree;
    tree.dir("tools");
    tree.file("tools/plain.txt", "text", 0644);
    tree.file("tools/nohash", "echo hi\n", 0755);
    // For a missing interpreter execve reports ENOENT, just as for a missing program, so the two
    // must be told apart to give dos_bad_format here.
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
    // An empty command line gives no arguments at all; a single empty one would have left a
    // newline.
    EXPECT_EQ(tree.read("tools/args.out"), "");
}

// A path is converted behind a prefix such as @, -b or -x@, and a name with a space stays one
// argument. Wildcards and shell characters arrive literally, so no shell may expand the line on
// its way.
TEST(DosProgram, DosPathsInArgumentsArriveAsHostPaths) {
    DosTree tree;
    tree.file("rec", recorder, 0755);
    tree.dir("My Work");
    tree.file("My Work/a file.txt");
    tree.file("luma.mrk");
    tree.file("goby.exl");
    tree.file("a$b;c");
    tree.file("x`y");
    // A new file in a known directory still converts: @C:\MYWORK~1\NEW.MRK becomes @, the host
    // directory and /NEW.MRK. A$B_C~1 is the short name of a$b;c. A switch, a URL and a bare name
    // that matches nothing pass as typed.
    const std::string line =
        "-a -r C:\\MYWORK~1\\AFILE~1.TXT @C:\\MYWORK~1\\NEW.MRK @LUMA.MRK -bC:\\MYWORK~1\\ "
        "-x@GOBY.EXL C:\\MYWORK~1\\*.TXT MYWORK~1\\AFILE~1.TXT A$B_C~1 X`Y /X http://h/p "
        "NOFILE.TXT";
    ASSERT_EQ(tree.dos().exec("C:\\REC.EXE", line), dos_ok);
    const std::string dir = tree.path("My Work");
    EXPECT_EQ(tree.read("args.out"), "-a\n-r\n" + dir + "/a file.txt\n@" + dir +
                                         "/NEW.MRK\n@luma.mrk\n-b" + dir + "/\n-x@goby.exl\n" +
                                         dir +
                                         "/*.TXT\nMy Work/a file.txt\na$b;c\nx`y\n/X\nhttp://h/p\n"
                                         "NOFILE.TXT\n");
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
    // The braces hold the drives, the host directory to start in, the parameters and the
    // environment.
    Dos dos(DosSetup{{{'C', tree.root()}}, tree.path("work/sub"), {}, {}});
    ASSERT_EQ(dos.current_directory(), "C:\\WORK\\SUB");
    ASSERT_EQ(
        dos.exec("C:\\REC.EXE", "..\\FILE.TXT HERE.TXT ..\\..\\REC.EXE .\\HERE.TXT ..\\NEW.TXT"),
        dos_ok);
    EXPECT_EQ(tree.read("pwd.out"), tree.path("work/sub") + "\n");
    // ..\FILE.TXT exists above the current directory and comes out whole, while ..\NEW.TXT matches
    // no file and keeps even its backslash.
    EXPECT_EQ(tree.read("args.out"), tree.path("work/file.txt") + "\nhere.txt\n" +
                                         tree.path("rec") + "\nhere.txt\n..\\NEW.TXT\n");
}

// The line is still split at blanks, with runs of them dropped, and the program's own name is
// still looked up the DOS way.
TEST(DosProgram, PathConversionCanBeTurnedOff) {
    DosTree tree({"GOBY_NO_PATHCONV=1"});
    tree.file("rec", recorder, 0755);
    ASSERT_EQ(tree.dos().exec("REC.EXE", "  C:\\REC.EXE    @REC.EXE "), dos_ok);
    EXPECT_EQ(tree.read("args.out"), "C:\\REC.EXE\n@REC.EXE\n");
}

// Names that differ only in case must both survive. Only the presence of each entry is checked,
// since the shell may add variables of its own.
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
    // Z covers the whole host, so a path below root lies on both drives and must show on C; only
    // TEMP, outside root, falls to Z.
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
    // In PATH the empty and the relative entry are dropped, but a missing absolute directory
    // stays. COMSPEC is not set above and comes from SHELL.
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
    // The script's parent is this process, so exec must be ignoring both signals by then or the
    // test itself would die; the sleep keeps the child running while they arrive.
    EXPECT_EQ(tree.dos().exec("C:\\INTR.EXE", ""), dos_ok);
    // Still here, and the signals are ours again afterwards.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST(DosProgram, AnArgumentListTooLongForTheHostIsCode10) {
    DosTree tree;
    tree.file("rec", "#!/bin/sh\nexit 0\n", 0755);
    // Linux limits a single argument to 128 KiB with 4 KiB pages, so 4 MiB makes execve fail with
    // E2BIG.
    const std::string huge(4 * 1024 * 1024, 'a');
    EXPECT_EQ(tree.dos().exec("C:\\REC.EXE", huge), dos_bad_environment);
}

}  // namespace
}  // namespace goby
