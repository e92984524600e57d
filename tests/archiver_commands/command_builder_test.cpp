/*
 * Checks the exact command text that build_command makes from a Settings for ZIP, ARC, PAK, ZOO
 * and LZH. The cases are table rows: a fresh Settings gets the archiver's usual archive name, the
 * row's own function changes it, and the finished line is compared as one string, so doubled and
 * trailing spaces count. A second table runs line_recurses and build_command on the same settings,
 * so the answer and the text must agree. The last two tests call exclude_file_for and
 * exclude_switch directly.
 */
#include "archiver_commands/command_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "platform/dos/dos.h"

namespace goby {
namespace {

// The environment is handed over as NAME=value strings, so a case sees just the variables it
// lists.
Dos dos_with(std::vector<std::string> environment) {
    return Dos(DosSetup{{{'C', "/"}}, "", {}, std::move(environment)});
}

// The name also shows in the expected line which archiver the row is about. ZIP has no case of its
// own and takes the default.
std::string default_archive(int archiver) {
    switch (archiver) {
        case archiver_arc:
            return "OLD.ARC";
        case archiver_pak:
            return "DATA.PAK";
        case archiver_zoo:
            return "SRC.ZOO";
        case archiver_lzh:
            return "SRC.LZH";
        default:
            return "BACKUP.ZIP";
    }
}

// Options are numbered from 1 but stored from 0, so options(s, {13}) sets option_on[12]. A number
// below 1 would turn into a huge index in the cast. Options are only switched on here; what is
// already on stays on.
void options(Settings& s, std::initializer_list<int> on) {
    for (const int n : on) s.option_on[static_cast<std::size_t>(n - 1)] = true;
}

// The last three fields have defaults, so most rows stop after expected. They are filled by
// position: a row that changes only list_argument must still write out the two before it, as the
// row for the command line's mark list does with {} and "".
struct Case {
    const char* what;
    int archiver;
    std::function<void(Settings&)> set;
    // The two spaces before @LUMA.MRK in most rows are the one after the archive name and the one
    // that begins the default list_argument. The row that passes "@C:\\RUN.MRK" has a single space
    // there.
    std::string expected;
    std::vector<std::string> environment = {};
    std::string editor_global = "";
    std::string list_argument = " @LUMA.MRK";
};

TEST(BuildCommand, WorkedExamplesAndEdgeCases) {
    const Case cases[] = {
        // The worked examples.
        {"ZIP defaults", archiver_zip, [](Settings& s) { options(s, {13}); },
         "-u BACKUP.ZIP  @LUMA.MRK"},
        {"ZIP 9 and 11, shrink", archiver_zip,
         [](Settings& s) {
             // Options 9 and 11 give -p and -r; the -s in front comes from compression method 2.
             options(s, {9, 11});
             s.compression_method = 2;
         },
         "-s -p -r BACKUP.ZIP  @LUMA.MRK"},
        {"ZIP 13 and 16: the exclude switch in place of -x", archiver_zip,
         [](Settings& s) {
             options(s, {13, 16});
         },
         "-u  -x@GOBY.EXL BACKUP.ZIP  @LUMA.MRK"},
        {"ZIP Implode Binary", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // Method 4 gives a bare -b. The same letter with a path joined to it is the temporary
             // directory switch, as in the temporary path row below.
             s.compression_method = 4;
         },
         "-b -u BACKUP.ZIP  @LUMA.MRK"},
        {"the compression switch comes first for ARC too", archiver_arc,
         [](Settings& s) {
             options(s, {7});
             s.compression_method = 3;
         },
         "-a a OLD.ARC  @LUMA.MRK"},
        {"ZIP temporary path", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // The path gets its closing backslash, its switch goes in front of the options, and
             // one more space appears before the archive name.
             s.temp_path = "C:\\TMP";
         },
         "-bC:\\TMP\\ -u  BACKUP.ZIP  @LUMA.MRK"},
        {"ZIP view with the default view settings", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // A view drops the -u of option 13 and the list argument, but the space after the
             // archive name stays.
             s.view_on = true;
         },
         "-vbco BACKUP.ZIP "},
        {"ARC add", archiver_arc, [](Settings& s) { options(s, {7}); }, "a OLD.ARC  @LUMA.MRK"},
        {"PAK defaults", archiver_pak, [](Settings& s) { options(s, {10}); },
         "-l DATA.PAK  @LUMA.MRK"},
        {"ZOO add", archiver_zoo, [](Settings& s) { options(s, {5}); }, "a SRC.ZOO  @LUMA.MRK"},
        {"LZH update", archiver_lzh, [](Settings& s) { options(s, {13}); }, "u SRC.LZH  @LUMA.MRK"},

        // Move and view switches take the place of what came before.
        {"ZIP update move replaces the options", archiver_zip,
         [](Settings& s) {
             options(s, {9, 11});
             // This -u comes from the move, since option 13 is off here; the -p and -r of options
             // 9 and 11 are gone.
             s.move_mode = 1;
         },
         "-u  BACKUP.ZIP  @LUMA.MRK"},
        {"ZIP freshen move replaces compression too", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             s.compression_method = 3;
             s.move_mode = 2;
         },
         "-f  BACKUP.ZIP  @LUMA.MRK"},
        {"ARC option 3 is its move", archiver_arc,
         [](Settings& s) {
             // No move_mode is set: option 3 alone turns the line into a move and pushes out the
             // "a" of option 7.
             options(s, {3, 7});
         },
         "m  OLD.ARC  @LUMA.MRK"},
        {"ARC view: no list file", archiver_arc,
         [](Settings& s) {
             options(s, {7});
             s.view_on = true;
         },
         "l OLD.ARC "},
        {"ZIP view replaces a move", archiver_zip,
         [](Settings& s) {
             s.move_mode = 1;
             s.view_on = true;
         },
         "-vbco BACKUP.ZIP "},
        {"ZIP technical, reverse, by size", archiver_zip,
         [](Settings& s) {
             s.view_on = true;
             // The assignment replaces the default flags, so the letters b, c and o disappear. The
             // three flags that are on, at indexes 1, 3 and 9, leave t, r and s.
             s.view_flags = {false, true, false, true, false, false, false, false, false, true};
         },
         "-vtrs BACKUP.ZIP "},
        {"PAK 14 and 16: freshen move", archiver_pak,
         [](Settings& s) {
             options(s, {10, 14, 16});
             s.move_mode = 1;
         },
         "-mf DATA.PAK  @LUMA.MRK"},
        {"PAK move: the highest of 15..17 wins", archiver_pak,
         [](Settings& s) {
             // The next row shows that -mu is also the result when none of 15..17 is on.
             options(s, {14, 15, 17});
             s.move_mode = 1;
         },
         "-mu DATA.PAK  @LUMA.MRK"},
        {"PAK move alone is update", archiver_pak,
         [](Settings& s) {
             options(s, {14});
             s.move_mode = 1;
         },
         "-mu DATA.PAK  @LUMA.MRK"},
        {"PAK view with more and timestamping", archiver_pak,
         [](Settings& s) {
             options(s, {10, 12, 13});
             s.view_on = true;
         },
         "-vmc DATA.PAK "},
        {"ZOO move keeps its letter M", archiver_zoo,
         [](Settings& s) {
             options(s, {5, 18});
             // Here the option's "a" survives the move and M is joined to it without a space,
             // unlike the ZIP and PAK moves, which replace the options.
             s.move_mode = 1;
         },
         "aM SRC.ZOO  @LUMA.MRK"},
        {"LZH move", archiver_lzh,
         [](Settings& s) {
             options(s, {5});
             s.move_mode = 1;
         },
         "m SRC.LZH  @LUMA.MRK"},
        {"ZOO view, even with a per-file option", archiver_zoo,
         [](Settings& s) {
             options(s, {2});
             s.view_on = true;
         },
         "v SRC.ZOO "},
        {"LZH view", archiver_lzh, [](Settings& s) { s.view_on = true; }, "v SRC.LZH "},

        // Attributes, ZIP only.
        {"ZIP hidden and system masks, hidden include", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // The attribute switches follow the options: the first two mask flags come out as -jh
             // and -jr, then the first include flag as -wh.
             s.mask_attr = {true, true, false};
             s.include_attr = {true, false};
         },
         "-u -jh -jr -wh BACKUP.ZIP  @LUMA.MRK"},
        {"ARC ignores the attribute flags", archiver_arc,
         [](Settings& s) {
             options(s, {7});
             s.mask_attr = {true, true, true};
         },
         "a OLD.ARC  @LUMA.MRK"},

        // The output directory.
        {"relative OUT\\ before a bare name", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             s.output_path = "OUT\\";
         },
         "-u OUT\\BACKUP.ZIP  @LUMA.MRK"},
        {"an output path gets its backslash", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             s.output_path = "D:\\ARC";
         },
         "-u D:\\ARC\\BACKUP.ZIP  @LUMA.MRK"},
        {"never before a name with a directory", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             s.output_path = "D:\\ARC\\";
             // The archive name is set by the row after the loop has put in the usual one, so it
             // replaces BACKUP.ZIP.
             s.archive_name = "C:\\X\\B.ZIP";
         },
         "-u C:\\X\\B.ZIP  @LUMA.MRK"},
        {"never before a name with a drive", archiver_zip,
         [](Settings& s) {
             options(s, {13});
             s.output_path = "D:\\ARC\\";
             // There is no backslash in this name; the drive alone is enough to keep the output
             // path away.
             s.archive_name = "A:B.ZIP";
         },
         "-u A:B.ZIP  @LUMA.MRK"},
        {"GBOUT in the environment mode wins",
         archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // GBOUT beats this path because the row's editor setting is %ENV. Its value d:\arc is
             // put in capitals and closed with a backslash, giving D:\ARC\.
             s.output_path = "E:\\OTHER\\";
         },
         "-u D:\\ARC\\BACKUP.ZIP  @LUMA.MRK",
         {"GBOUT=d:\\arc"},
         "%ENV"},
        {"GBOUT outside the environment mode is not read",
         archiver_zip,
         [](Settings& s) { options(s, {13}); },
         "-u BACKUP.ZIP  @LUMA.MRK",
         {"GBOUT=D:\\ARC"}},
        {"a %% output path names its variable",
         archiver_zip,
         [](Settings& s) {
             options(s, {13});
             // The name after the % is looked up even though the editor setting is empty: f:\o
             // becomes F:\O\.
             s.output_path = "%OUTDIR";
         },
         "-u F:\\O\\BACKUP.ZIP  @LUMA.MRK",
         {"OUTDIR=f:\\o"}},
        {"an output path for ARC too", archiver_arc,
         [](Settings& s) {
             options(s, {7});
             s.output_path = "OUT\\";
         },
         "a OUT\\OLD.ARC  @LUMA.MRK"},

        // The temporary directory.
        {"TEMP in the environment mode for ZIP",
         archiver_zip,
         [](Settings& s) { options(s, {13}); },
         "-bC:\\T\\ -u  BACKUP.ZIP  @LUMA.MRK",
         {"TEMP=C:\\T"},
         "%ENV"},
        {"TEMP is not read for PAK",
         archiver_pak,
         [](Settings& s) { options(s, {10}); },
         "-l DATA.PAK  @LUMA.MRK",
         {"TEMP=C:\\T"},
         "%ENV"},
        {"PAK takes a %% temporary path as it stands",
         archiver_pak,
         [](Settings& s) {
             options(s, {10});
             // TEMP is set in this row, yet the text stays %TEMP; only the closing backslash is
             // added.
             s.temp_path = "%TEMP";
         },
         "-b%TEMP\\ -l  DATA.PAK  @LUMA.MRK",
         {"TEMP=C:\\T"}},
        {"ARC has no temporary switch", archiver_arc,
         [](Settings& s) {
             options(s, {7});
             s.temp_path = "C:\\TMP";
         },
         "a OLD.ARC  @LUMA.MRK"},
        {"ZOO's temporary switch has no prefix", archiver_zoo,
         [](Settings& s) {
             options(s, {5});
             // This path already ends in a backslash, so no second one is added.
             s.temp_path = "C:\\TMP\\";
         },
         "bC:\\TMP\\ a  SRC.ZOO  @LUMA.MRK"},

        // The exclude switch, the list argument, the password.
        {"GBXL with a %% editor setting asks for the exclude switch",
         archiver_zip,
         [](Settings& s) { options(s, {13}); },
         "-u -x@GOBY.EXL BACKUP.ZIP  @LUMA.MRK",
         {"GBXL=X.EXL"},
         "%EDIT"},
        {"GBXL with an ordinary editor setting asks for nothing",
         archiver_zip,
         [](Settings& s) { options(s, {13}); },
         "-u BACKUP.ZIP  @LUMA.MRK",
         {"GBXL=X.EXL"},
         "C:\\EDIT.COM"},
        {"no exclude switch outside ZIP", archiver_arc,
         [](Settings& s) {
             // For ARC option 16 is an ordinary letter, t, and no exclude file is named.
             options(s, {7, 16});
         },
         "a t OLD.ARC  @LUMA.MRK"},
        {"the command line's mark list",
         archiver_zip,
         [](Settings& s) { options(s, {13}); },
         "-u BACKUP.ZIP @C:\\RUN.MRK",
         {},
         "",
         "@C:\\RUN.MRK"},
        {"the password gives only its letter", archiver_zip,
         [](Settings& s) {
             // Option 12 gives -s, and the password itself must not appear in the line.
             options(s, {12, 13});
             s.password = "SECRET";
         },
         "-s -u BACKUP.ZIP  @LUMA.MRK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.archive_name = default_archive(c.archiver);
        // This must come after the usual archive name is set, or the rows with a name of their own
        // would lose it.
        c.set(settings);
        const Dos dos = dos_with(c.environment);
        // The exclude file name is the same for every row. The GBXL=X.EXL row still expects
        // GOBY.EXL, because build_command uses the name it is given; finding that name is the work
        // of exclude_file_for.
        EXPECT_EQ(build_command(
                      dos, {settings, c.archiver, c.editor_global, "GOBY.EXL", c.list_argument}),
                  c.expected);
    }
}

// The run is told that a line recurses exactly when the line holds the switch.
TEST(BuildCommand, LineRecursesWhenTheRecursionSwitchIsOnTheLine) {
    struct RecursionCase {
        const char* what;
        int archiver;
        std::function<void(Settings&)> set;
        bool recurses;
        std::string line;
    };
    const RecursionCase cases[] = {
        {"ZIP -r", archiver_zip,
         [](Settings& s) {
             options(s, {9, 11});
         },
         true, "-p -r BACKUP.ZIP  @LUMA.MRK"},
        {"LZH r", archiver_lzh,
         [](Settings& s) {
             options(s, {11, 13});
         },
         true, "r u SRC.LZH  @LUMA.MRK"},
        {"ZIP without it", archiver_zip,
         [](Settings& s) {
             options(s, {9, 13});
         },
         false, "-p -u BACKUP.ZIP  @LUMA.MRK"},
        {"ARC's option 11 is another letter", archiver_arc,
         [](Settings& s) {
             // Option 11 means recursion for ZIP and LZH but gives "s" for ARC, so the option
             // number alone cannot decide the answer.
             options(s, {7, 11});
         },
         false, "a s OLD.ARC  @LUMA.MRK"},
        {"a move takes the options' place", archiver_zip,
         [](Settings& s) {
             // Option 11 stays on in the settings, but the move pushes its -r off the line, and
             // the line is what counts.
             options(s, {11});
             s.move_mode = 1;
         },
         false, "-u  BACKUP.ZIP  @LUMA.MRK"},
        {"so does the view", archiver_zip,
         [](Settings& s) {
             options(s, {11});
             s.view_on = true;
         },
         false, "-vbco BACKUP.ZIP "},
    };
    for (const RecursionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.archive_name = default_archive(c.archiver);
        c.set(settings);
        // Both calls get the same settings, so a change to the line that line_recurses does not
        // follow fails here.
        EXPECT_EQ(line_recurses(settings, c.archiver), c.recurses);
        EXPECT_EQ(build_command(dos_with({}), {settings, c.archiver, "", "GOBY.EXL", " @LUMA.MRK"}),
                  c.line);
    }
}

// GBXL is asked first, but only with a % editor setting. Then the exclude name is tried as a
// variable, with or without its %. If there is no such variable the name stands as written, even
// "%EXL", and an empty name gives GOBY.EXL. Values found in the environment come back in capitals.
TEST(BuildCommand, ExcludeFileNamedByEnvironmentNameOrDefault) {
    struct ExcludeCase {
        std::vector<std::string> environment;
        const char* editor_global;
        const char* exclude_file_name;
        const char* expected;
    };
    const ExcludeCase cases[] = {
        {{"GBXL=c:\\lists\\skip.exl"}, "%ENV", "MINE.EXL", "C:\\LISTS\\SKIP.EXL"},
        {{"GBXL=C:\\SKIP.EXL"}, "", "MINE.EXL", "MINE.EXL"},
        {{"EXL=d:\\e.exl"}, "", "%EXL", "D:\\E.EXL"},
        {{"EXL=d:\\e.exl"}, "", "EXL", "D:\\E.EXL"},  // the "%" is optional
        {{}, "", "%EXL", "%EXL"},
        {{}, "%ENV", "", "GOBY.EXL"},
    };
    for (const ExcludeCase& c : cases) {
        const Dos dos = dos_with(c.environment);
        EXPECT_EQ(exclude_file_for(dos, c.editor_global, c.exclude_file_name), c.expected)
            << c.exclude_file_name;
    }
}

TEST(BuildCommand, ExcludeSwitchTakesOutOnlyTheFirstDashX) {
    EXPECT_EQ(exclude_switch("-u -x -p ", "A.EXL"), "-u  -p -x@A.EXL");
    EXPECT_EQ(exclude_switch("-u ", "A.EXL"), "-u -x@A.EXL");
    EXPECT_EQ(exclude_switch("-x -x ", "A.EXL"), " -x -x@A.EXL");
}

}  // namespace
}  // namespace goby
