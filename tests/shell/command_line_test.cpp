#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "settings/settings_codec.h"
#include "shell/goby.h"
#include "shell/scratch_session.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Lines = std::vector<std::string>;

// The tests compare the whole console, so the empty line ahead of the text counts too. Where the
// screen was cleared for the archiver, these two lines are what remains.
const Lines banner = {"", "GOBY Ver. 2.02--Menu Front End for PKZIP"};

// Writes each argument on a line of its own to args.out beside itself and exits with
// the number in the file status there (0 without one).
constexpr const char* recorder =
    "#!/bin/sh\nd=\"${0%/*}\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.out\"\n"
    "[ -f \"$d/status\" ] && exit \"$(cat \"$d/status\")\"\nexit 0\n";

// The ZIP settings WORK.CFG holds, with option 13 ("-u") on.
Settings work_settings() {
    Settings s;
    s.archiver_index = archiver_zip;
    // Options are numbered from 1 but stored from 0, so option 13 is index 12.
    s.option_on[12] = true;
    s.archiver_program = "C:\\REC.EXE";
    s.archive_name = "WORK.ZIP";
    return s;
}

// GOBY over a temporary C: holding LIST.MRK, the recording archiver REC.EXE and the
// configuration WORK.CFG; DOS paths reach the archiver unconverted, so its arguments
// are the parameter line as GOBY built it.
struct CliSession : ScratchSession {
    // The files are written in the body because the temporary directory exists only once the base
    // is built. The base in turn takes the finished environment, so the conversion setting has to
    // be added in the initializer.
    explicit CliSession(std::vector<std::string> params, const Settings& config = work_settings(),
                        std::vector<std::string> environment = {})
        : ScratchSession(std::move(params), with_no_conversion(std::move(environment))) {
        // The string is built from the iterator pair, so zero bytes in the encoded record are
        // kept; built from a plain char pointer it would stop at the first one.
        const SettingsBytes bytes = encode_settings(config);
        write_host("WORK.CFG", std::string(bytes.begin(), bytes.end()));
        write_host("LIST.MRK", "C:\\A.TXT\r\n");
        write_host("A.TXT", "a");
        // The host file is called REC while the configuration names C:\REC.EXE: the DOS layer
        // finds the program without its extension.
        write_program("REC", recorder);
    }

    // Static because it runs while the base's arguments are still being worked out, before the
    // object exists. It takes its own copy of the list, so the caller's is left alone.
    static std::vector<std::string> with_no_conversion(std::vector<std::string> environment) {
        environment.push_back("GOBY_NO_PATHCONV=1");
        return environment;
    }
    void write_program(const std::string& name, const std::string& text) {
        write_host(name, text);
        // The execute bit is what makes the script startable. A.TXT, written without it, gives
        // "Access denied" in the exit status test below.
        std::filesystem::permissions(host(name), std::filesystem::perms::owner_all);
    }
    // The archiver's arguments, or "not run".
    std::string args() const {
        // The script's redirection creates args.out even when there are no arguments, so a missing
        // file means it did not run, while a run without arguments gives an empty string.
        std::ifstream in(host("args.out"));
        if (!in) return "not run";
        std::string text;
        for (std::string line; std::getline(in, line);) text += line + "\n";
        return text;
    }
    std::vector<std::string> lines() const { return machine.console_lines(); }
};

// The left side is taken by value and extended, so the shared banner is never changed. Lines{"File
// not found"} + banner gives three lines.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CommandLine, WorkAndListRunTheArchiverOnTheListWithoutAMenuAndEnd) {
    // Lower case and no extensions on purpose: "work" must find WORK.CFG, and "list" must reach
    // the archiver as @C:\LIST.MRK.
    CliSession s({"work", "list"});
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.args(), "-u\nWORK.ZIP\n@C:\\LIST.MRK\n");
    EXPECT_EQ(s.lines(), banner);  // the screen was cleared for the run
    EXPECT_TRUE(s.machine.in_console_mode());
    EXPECT_EQ(s.machine.row_text(2).find("<F1>"), std::string::npos);  // no menu drawn
    EXPECT_TRUE(s.machine.tones().empty());
    EXPECT_FALSE(s.goby.lists.list_file_is_temporary);
    EXPECT_TRUE(std::filesystem::exists(s.host("LIST.MRK")));  // the user's list is kept
}

TEST(CommandLine, WorkAndQuestionMarkListTheSettingsOfTheConfigurationsArchiver) {
    Settings arc = work_settings();
    arc.archiver_index = archiver_arc;
    CliSession s({"WORK", "?"}, arc);
    // Keys have to be queued before start_up, which runs to its end without returning to the test.
    s.machine.push_key(ch('x'));  // the listing's wait between its two pages
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.args(), "not run");
    const Lines lines = s.lines();  // the second page, after the clear
    // Stops the test here if the listing is short; the indexes counted back from the end would
    // otherwise run off the front of the vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[lines.size() - 3], "Path to temp: Current");
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), banner);
    // The scan code kept is that of the queued x, which shows that the wait took the key.
    EXPECT_EQ(s.goby.archiver.pause_key, ch('x').scan);

    // The same listing without a terminal: no key is queued, and as nothing is cleared both pages
    // stay on the console, from the "Reading" line on.
    CliSession plain({"WORK", "?"}, arc);
    plain.machine.set_terminal(false);
    EXPECT_EQ(start_up(plain.goby), 0);
    const Lines all = plain.lines();
    EXPECT_EQ(plain.machine.console_clears(), 0);
    EXPECT_EQ(Lines(all.begin(), all.begin() + 5),
              Lines({"Reading C:\\WORK.CFG", "", "Current ARC settings:", "",
                     "Current ARC file: WORK.ZIP"}));
    // Nothing waits there, so nothing asks for a key.
    EXPECT_EQ(std::find(all.begin(), all.end(), "Press any key to continue..."), all.end());
    EXPECT_EQ(all[all.size() - 3], "Path to temp: Current");
}

// A third parameter is the archive name, listed as the current one; nothing runs.
TEST(CommandLine, WorkQuestionMarkAndANameListTheSettingsWithThatName) {
    CliSession s({"WORK", "?", "new.zip"});
    s.machine.set_terminal(false);
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.args(), "not run");
    const Lines all = s.lines();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(Lines(all.begin() + 2, all.begin() + 5),
              Lines({"Current ZIP settings:", "", "Current ZIP file: NEW.ZIP"}));
}

TEST(CommandLine, TheExitStatusIsTheArchiversOrTheStartErrorsAsAShellGivesIt) {
    struct Case {
        std::string program;
        const char* status_file;
        int status;
        Lines console;
    };
    // The archiver's own status, 3, comes back unchanged. A missing program or directory gives 127
    // and a file that cannot be executed gives 126, the values a POSIX shell uses.
    const std::vector<Case> cases = {
        {"C:\\REC.EXE", "3", 3, banner},
        {"C:\\NONE.EXE", nullptr, 127, Lines{"File not found"} + banner},
        {"C:\\NODIR\\REC.EXE", nullptr, 127, Lines{"File not found"} + banner},
        {"C:\\A.TXT", nullptr, 126, Lines{"Access denied"} + banner},
    };
    for (const Case& c : cases) {
        Settings config = work_settings();
        config.archiver_program = c.program;
        CliSession s({"WORK", "LIST"}, config);
        // Written after the session is made, since its directory does not exist before. Without
        // this file the recorder would exit with 0.
        if (c.status_file != nullptr) std::ofstream(s.host("status")) << c.status_file;
        EXPECT_EQ(start_up(s.goby), c.status) << c.program;
        EXPECT_EQ(s.lines(), c.console) << c.program;
    }
}

TEST(CommandLine, AMissingMarkListRunsNothing) {
    CliSession s({"WORK", "nolist"});
    EXPECT_EQ(start_up(s.goby), 1);
    EXPECT_EQ(s.args(), "not run");
    // The "Reading" line is still there because the screen is cleared only for a run, and none
    // took place.
    EXPECT_EQ(s.lines(), Lines({"Reading C:\\WORK.CFG", "", "Cannot find NOLIST.MRK"}) + banner);
}

// An exclude file of more than 20 lines stays whole, even one named LUMA.EXL: the
// archiver gets the list's 20 masks in a temporary of a name no file holds, which goes.
TEST(CommandLine, AnExcludeFileOfMoreThanTwentyLinesIsKeptWhole) {
    Settings config = work_settings();
    config.option_on[15] = true;  // "Exclude files"
    // GBXL names the exclude file through the environment, so no parameter mentions it.
    CliSession s({"WORK", "LIST"}, config, {"GBXL=LUMA.EXL"});
    std::string long_file, handed;
    // 25 masks go into the file, *.1 to *.25, but only *.1 to *.20 into the text expected at the
    // archiver.
    for (int i = 1; i <= 25; ++i) {
        long_file += "*." + std::to_string(i) + "\r\n";
        if (i <= 20) handed += "*." + std::to_string(i) + "\r\n";
    }
    s.write_host("LUMA.EXL", long_file);
    s.write_program("REC",
                    "#!/bin/sh\nd=\"${0%/*}\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"\n"
                    "  case $a in -x@*) cp \"$d/${a#-x@}\" \"$d/seen.exl\";; esac\n"
                    "done > \"$d/args.out\"\n");
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.args(), "-u\n-x@LUMA0000.EXL\nWORK.ZIP\n@C:\\LIST.MRK\n");
    EXPECT_EQ(s.read_host("seen.exl"), handed);
    EXPECT_EQ(s.read_host("LUMA.EXL"), long_file);
    EXPECT_FALSE(std::filesystem::exists(s.host("LUMA0000.EXL")));
}

TEST(CommandLine, AConfigurationSavedUnderArcRunsTheArcProgramWithArcsLine) {
    Settings arc;
    arc.archiver_index = archiver_arc;
    arc.option_on[6] = true;  // "Add files": a
    arc.archiver_program = "C:\\REC.EXE";
    arc.archive_name = "OLD.ARC";
    CliSession s({"WORK", "LIST"}, arc);
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.goby.archiver_index, archiver_arc);
    EXPECT_EQ(s.args(), "a\nOLD.ARC\n@C:\\LIST.MRK\n");
}

// LZH's "Update files" (u), run once per listed file by C:\LOG.EXE.
Settings lzh_update_settings() {
    Settings lzh;
    lzh.archiver_index = archiver_lzh;
    // The same index as in work_settings, but read against LZH's options it gives a plain u
    // instead of -u.
    lzh.option_on[12] = true;
    lzh.archiver_program = "C:\\LOG.EXE";
    lzh.archive_name = "SRC.LZH";
    return lzh;
}

TEST(CommandLine, LzhRunsOncePerListedFileAndTheFirstFailureIsTheStatus) {
    CliSession s({"WORK", "LIST"}, lzh_update_settings());
    // Replaces the one-line list of the session; binary mode writes the CR LF pairs exactly as
    // given.
    std::ofstream(s.host("LIST.MRK"), std::ios::binary) << "C:\\A.TXT\r\nC:\\B.TXT\r\n";
    // Appends its line; fails for A.TXT only.
    s.write_program("LOG",
                    "#!/bin/sh\necho \"$*\" >> \"${0%/*}/args.out\"\n"
                    "case $3 in *A.TXT) exit 4;; esac\nexit 0\n");
    EXPECT_EQ(start_up(s.goby), 4);
    EXPECT_EQ(s.args(), "u SRC.LZH C:\\A.TXT\nu SRC.LZH C:\\B.TXT\n");
}

// A line longer than a list holds is never cut into another name: it is told on the
// console and the run goes on with the next line.
TEST(CommandLine, APerFileRunPassesOverALineTooLongForAList) {
    CliSession s({"WORK", "LIST"}, lzh_update_settings());
    // 3 + 252 + 13 = 268 characters. The message expected below holds the first 267, so only the
    // final T is missing from it.
    const std::string too_long = "C:\\" + std::string(252, 'D') + "\\ABCDEFGH.TXT";
    std::ofstream(s.host("LIST.MRK"), std::ios::binary) << "C:\\A.TXT\r\n"
                                                        << too_long << "\r\nC:\\B.TXT\r\n";
    s.write_program("LOG", "#!/bin/sh\necho \"$*\" >> \"${0%/*}/args.out\"\n");
    // A line passed over does not count as a failure: the status stays 0.
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.args(), "u SRC.LZH C:\\A.TXT\nu SRC.LZH C:\\B.TXT\n");
    const Lines console = s.lines();
    EXPECT_NE(
        std::find(console.begin(), console.end(), "Name too long: " + too_long.substr(0, 267)),
        console.end());
}

TEST(CommandLine, ADigitNeedsNoConfigurationZipDefaultsInTheEnvironmentMode) {
    CliSession s({"1", "LIST", "save.zip"}, work_settings(), {"GBOUT=c:\\out"});
    // Removed so that the digit cannot be served by the configuration every session writes.
    std::filesystem::remove(s.host("WORK.CFG"));
    s.write_program("PKZIP", recorder);  // found for ZIP's program mask
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.goby.settings_state.editor_global, "%ENV");
    EXPECT_EQ(s.goby.settings.archiver_program, "C:\\PKZIP.EXE");
    EXPECT_EQ(s.goby.settings.archive_name, "SAVE.ZIP");
    // The GBOUT directory is joined to the name only on the archiver's line; the setting checked
    // above stays SAVE.ZIP.
    EXPECT_EQ(s.args(), "-u\nC:\\OUT\\SAVE.ZIP\n@C:\\LIST.MRK\n");
    EXPECT_EQ(s.lines(), banner);  // no configuration was read
}

TEST(CommandLine, ArchiveNamesThatDoNotFitOrHoldABlankEndTheRun) {
    // One character more than the archive name field holds.
    const std::string long_name = std::string(27, 'N') + ".ZIP";  // 31 characters
    struct Case {
        std::vector<std::string> params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"WORK", "LIST", long_name}, "Name too long: " + long_name},
        {{"WORK", "-DX", long_name}, "Name too long: " + long_name},
        {{"WORK", "LIST", "a b.zip"}, "Blank in name: A B.ZIP"},
    };
    for (const Case& c : cases) {
        CliSession s(c.params);
        EXPECT_EQ(start_up(s.goby), 1) << c.message;
        EXPECT_EQ(s.lines(), Lines({"Reading C:\\WORK.CFG", "", c.message}) + banner);
        EXPECT_EQ(s.args(), "not run");
        // A refused name leaves the one from the configuration in place.
        EXPECT_EQ(s.goby.settings.archive_name, "WORK.ZIP");
    }
    // Thirty characters fit the field whole; a fourth parameter leaves the third in force.
    CliSession fits({"WORK", "LIST", std::string(26, 'N') + ".ZIP", "OTHER.ZIP"});
    EXPECT_EQ(start_up(fits.goby), 0);
    EXPECT_EQ(fits.args(), "-u\n" + std::string(26, 'N') + ".ZIP\n@C:\\LIST.MRK\n");
}

TEST(CommandLine, ALineTooLongRunsNothingAndEndsWithStatusOne) {
    // The directory comes to 3 + 27 * 9 = 246 characters and the list's name to 251, before the
    // option, the archive name and the @ are added. The list really exists, so the run fails on
    // length and not on a missing file.
    std::string host_dir, dos_dir = "C:\\";
    for (int i = 0; i < 27; ++i) {
        host_dir += "DDDDDDDD/";
        dos_dir += "DDDDDDDD\\";
    }
    CliSession s({"WORK", dos_dir + "L.MRK"});
    std::filesystem::create_directories(s.host(host_dir));
    s.write_host(host_dir + "L.MRK", "C:\\A.TXT\r\n");
    EXPECT_EQ(start_up(s.goby), 1);
    EXPECT_EQ(s.lines(), Lines({"Reading C:\\WORK.CFG", "", "Command line too long"}) + banner);
    EXPECT_EQ(s.args(), "not run");
}

TEST(CommandLine, FlagsStartTheMenusWithTheConfigurationAndNoStructureScanned) {
    struct Case {
        std::vector<std::string> params;
        std::string archive_line;
    };
    // The flags are taken in either case and can share one dash, and the archive name may still
    // follow them.
    const std::vector<Case> cases = {
        {{"WORK", "-D"}, "Make/Update ZIP file: WORK.ZIP"},
        {{"WORK", "-dx", "new.zip"}, "Make/Update ZIP file: NEW.ZIP"},
    };
    for (const Case& c : cases) {
        CliSession s(c.params);
        EXPECT_THROW(start_up(s.goby), KeysExhausted);  // the main loop waits for a key
        EXPECT_FALSE(s.goby.structures.structures_on);
        EXPECT_FALSE(s.goby.structures.slot_in_use[0]);
        EXPECT_EQ(s.goby.settings_state.config_file_name, "C:\\WORK.CFG");
        EXPECT_NE(s.machine.row_text(5).find(c.archive_line), std::string::npos) << c.params[1];
        EXPECT_EQ(s.args(), "not run");
    }
    // Without D the drive is scanned as at every start.
    CliSession scanned({"WORK", "-X"});
    EXPECT_THROW(start_up(scanned.goby), KeysExhausted);
    EXPECT_TRUE(scanned.goby.structures.structures_on);
}

TEST(CommandLine, AConfigurationThatCannotBeLoadedStartsTheMenusOnlyAtATerminal) {
    const Lines told = {"Cannot find NOPE.cfg", "Using default",
                        "Cannot open NOPE configuration file."};
    CliSession at_terminal({"nope", "LIST"});
    // Once this one key is spent the next read throws, which shows that start_up went on to the
    // menus instead of returning a status.
    at_terminal.machine.push_key(ch('x'));
    EXPECT_THROW(start_up(at_terminal.goby), KeysExhausted);
    EXPECT_FALSE(at_terminal.machine.in_console_mode());  // the menus with the defaults
    EXPECT_EQ(at_terminal.goby.settings.archiver_program, "C:\\UTILS\\PKZ*.EXE");
    EXPECT_EQ(at_terminal.machine.tones().back(), (Tone{750, 15, 0}));
    EXPECT_EQ(at_terminal.args(), "not run");

    CliSession plain({"nope", "LIST"});
    // With nobody to answer, the same parameters end with status 1 and leave the messages on the
    // console.
    plain.machine.set_terminal(false);
    EXPECT_EQ(start_up(plain.goby), 1);
    EXPECT_EQ(plain.lines(), told + banner);
    EXPECT_EQ(plain.args(), "not run");
}

TEST(CommandLine, WithoutATerminalNothingIsCleared) {
    CliSession s({"WORK", "LIST"});
    s.machine.set_terminal(false);
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.machine.console_clears(), 0);
    // The same run as in the first test, but the "Reading" line survives in front of the banner.
    EXPECT_EQ(s.lines(), Lines({"Reading C:\\WORK.CFG", ""}) + banner);
}

}  // namespace
}  // namespace goby
