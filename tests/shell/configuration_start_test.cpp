/*
 * Starts sessions over a temporary C: that holds a saved configuration and checks which settings
 * are in force afterwards. The session's constructor encodes a Settings record into WORK.CFG, so a
 * test just picks the start parameters and the keys to press. The checks then read the live state
 * left in goby and the text on the headless screen. The saved archiver, archive name and program
 * differ from the defaults, so loaded values cannot be mistaken for default ones.
 */
#include <gtest/gtest.h>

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

// A session over a temporary C: holding WORK.CFG, saved under ARC.
struct ConfiguredSession : ScratchSession {
    // The base comes first because write_host needs its temporary directory. The files must be in
    // place before a test calls run().
    explicit ConfiguredSession(std::vector<std::string> params)
        : ScratchSession(std::move(params)) {
        Settings saved;
        saved.archiver_index = archiver_arc;
        saved.archive_name = "SAVED.ARC";
        saved.editor_name = "Z:\\BIN\\VI.EXE";
        saved.archiver_program = "C:\\ARC.EXE";
        // option_on counts from 0 and option() from 1, so this is the option(2) that the tests
        // check.
        saved.option_on[1] = true;
        saved.output_path = "D:\\OUT\\";
        saved.temp_path = "C:\\TMP\\";
        const SettingsBytes bytes = encode_settings(saved);
        // Building the string from two iterators keeps zero bytes in the record, where a plain
        // character pointer would stop at the first one.
        write_host("work.cfg", std::string(bytes.begin(), bytes.end()));
        write_host("a.txt", "a");
    }
};

TEST(ConfigurationStart, OneParameterLoadsTheConfigurationAndItsArchiver) {
    ConfiguredSession s({"work"});
    s.run({});
    EXPECT_EQ(s.machine.console_lines(), (Lines{"Reading C:\\WORK.CFG", ""}));
    EXPECT_EQ(s.goby.archiver_index, archiver_arc);
    EXPECT_EQ(s.goby.settings_state.config_file_name, "C:\\WORK.CFG");
    EXPECT_EQ(s.goby.settings_state.editor_global, "Z:\\BIN\\VI.EXE");
    EXPECT_EQ(s.goby.settings.archiver_program, "C:\\ARC.EXE");
    EXPECT_TRUE(s.goby.settings.option(2));
    // The offset counts from 0 and fits centred text: 31 characters in 80 columns give (80 - 31) /
    // 2 = 24.
    EXPECT_EQ(s.machine.row_text(5).find("Make/Update ARC file: SAVED.ARC"), 24u);
}

TEST(ConfigurationStart, WithoutAConfigurationTheDefaultsHold) {
    // WORK.CFG is on the disk in all three sessions, so these cases also show that it is not
    // picked up unless a parameter names it.
    for (const std::vector<std::string>& params :
         {std::vector<std::string>{}, {"n"}, {"nope"}}) {  // "?": the Documentation tests
        ConfiguredSession s(params);
        s.run({});
        EXPECT_EQ(s.goby.archiver_index, archiver_zip);
        EXPECT_TRUE(s.goby.settings.archive_name.empty());
        EXPECT_TRUE(s.goby.settings.option(13));
        EXPECT_EQ(s.goby.settings.archiver_program, "C:\\UTILS\\PKZ*.EXE");
        EXPECT_TRUE(s.goby.settings_state.config_file_name.empty());
        // A name without a file leaves two messages, with the name in upper case and .cfg added;
        // no parameter and "n" print nothing.
        const Lines expected = params == std::vector<std::string>{"nope"}
                                   ? Lines{"Cannot find NOPE.cfg", "Using default"}
                                   : Lines{};
        EXPECT_EQ(s.machine.console_lines(), expected);
    }
}

TEST(ConfigurationStart, ChoosingAnotherFormatResetsTheRecordForIt) {
    ConfiguredSession s({"work"});
    // Alt-F3 opens the choice of format and 3 picks PAK over the loaded ARC. Options, program and
    // archive name are replaced for the new format, while the editor and both paths survive.
    s.run({alt_f(3), ch('3')});
    EXPECT_EQ(s.goby.archiver_index, archiver_pak);
    const Settings& now = s.goby.settings;
    EXPECT_TRUE(now.option(10));
    EXPECT_FALSE(now.option(2));
    EXPECT_EQ(now.archiver_program, "C:\\UTILS\\" + std::string(program_mask(archiver_pak)));
    EXPECT_EQ(now.editor_name, "Z:\\BIN\\VI.EXE");
    EXPECT_EQ(now.output_path, "D:\\OUT\\");
    EXPECT_EQ(now.temp_path, "C:\\TMP\\");
    EXPECT_TRUE(now.archive_name.empty());
    EXPECT_EQ(now.archiver_index, archiver_pak);
    EXPECT_EQ(s.machine.row_text(5).find("Make/Update PAK file: None "), 26u);

    // Picking 2, the ARC format already in force, must not reset the record: the saved archive
    // name and program stay.
    ConfiguredSession same({"work"});
    same.run({alt_f(3), ch('2')});
    EXPECT_EQ(same.goby.settings.archive_name, "SAVED.ARC");
    EXPECT_EQ(same.goby.settings.archiver_program, "C:\\ARC.EXE");
}

}  // namespace
}  // namespace goby
