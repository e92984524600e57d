#include "settings/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "settings/settings_codec.h"
#include "structures/drive_structure.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using Lines = std::vector<std::string>;
using test_trees::HostTree;
using namespace test_keys;

constexpr Tone default_tone{250, 35, 1000};

std::string zeros_of(std::size_t n) {
    return std::string(n, '\0');
}

// C: over a tree started in C:\, with PATH through C:\CFG; the session's pieces
// that loading and saving reach.
struct ConfigurationTest : testing::Test {
    ConfigurationTest() { tree.dir("CFG"); }

    HostTree tree;
    Dos dos{test_trees::dos_over(tree, "", {"PATH=" + tree.host("CFG")})};
    HeadlessMachine machine{dos};
    Screen screen{machine};
    Settings settings;
    SettingsState state;
    ListsState lists;
    StructureState structures;
    ConfigurationContext context{screen, settings, state, lists, structures, "C:\\", "C:\\"};

    void write_host(const std::string& relative, const std::string& bytes) const {
        test_files::write_host_file(tree.host(relative), bytes);
    }
    std::string read_host(const std::string& relative) const {
        return test_files::read_host_file(tree.host(relative));
    }
    // A configuration whose archive name tells which file was read.
    void write_configuration(const std::string& relative, const std::string& archive) const {
        Settings s;
        s.archive_name = archive;
        s.editor_name = "Z:\\VI.EXE";
        s.archiver_index = 2;
        const SettingsBytes bytes = encode_settings(s);
        write_host(relative, std::string(bytes.begin(), bytes.end()));
    }
    bool load(std::string_view name, bool verbose = true) {
        return load_configuration(context, name, verbose, 1);
    }
    void full_screen() {
        init_screen(screen);
        machine.set_text_mode();
    }
};

TEST_F(ConfigurationTest, NamesThatMeanNoFileReadNothing) {
    write_configuration("n.cfg", "WRONG");
    for (const char* name : {"N", "n", "7", "0WORK"}) {
        state.config_file_name = "C:\\OLD.CFG";
        EXPECT_TRUE(load(name)) << name;
        EXPECT_TRUE(state.config_file_name.empty()) << name;
        EXPECT_TRUE(settings.archive_name.empty()) << name;
    }
    EXPECT_EQ(machine.console_lines(), Lines{});
    EXPECT_TRUE(machine.tones().empty());
}

TEST_F(ConfigurationTest, NamesAreSearchedForOrTakenAsWritten) {
    struct Case {
        const char* name;
        const char* found;    // what the "Reading " line names; empty when nothing is found
        const char* archive;  // the archive name of the file read; empty when none is
    };
    write_configuration("work.cfg", "START");
    write_configuration("WORK.SET", "SET");
    write_configuration("CFG/ONPATH.CFG", "PATH");
    write_configuration("CFG/ELSE.CFG", "CFG");
    const std::vector<Case> cases = {
        {"WORK", "C:\\WORK.CFG", "START"},
        {"WORK.SET", "C:\\WORK.SET", "SET"},
        {"ONPATH", "C:\\CFG\\ONPATH.CFG", "PATH"},
        // Not searched: they must exist as written.
        {"A:WORK", "A:WORK.cfg", ""},
        {"\\CFG\\WORK", "\\CFG\\WORK.cfg", ""},
        {"\\CFG\\ELSE", "\\CFG\\ELSE.cfg", "CFG"},
    };
    for (const Case& c : cases) {
        HeadlessMachine m{dos};
        Screen s{m};
        Settings record;
        ConfigurationContext ctx{s, record, state, lists, structures, "C:\\", "C:\\"};
        const bool read = load_configuration(ctx, c.name, true, 1);
        const std::string found = c.found;
        EXPECT_EQ(read, *c.archive != '\0') << c.name;
        EXPECT_EQ(record.archive_name, c.archive) << c.name;
        const Lines expected =
            read ? Lines{"Reading " + found, ""}
                 : Lines{"Reading " + found, "", "Error reading " + found, "Using default"};
        EXPECT_EQ(m.console_lines(), expected) << c.name;
        EXPECT_EQ(state.config_file_name, read ? found : "") << c.name;
    }
}

TEST_F(ConfigurationTest, ASuccessfulLoadKeepsTheWholePathAndTheEditor) {
    const std::string deep = "CFG/A_LONG_DIRECTORY_NAME/NESTED";
    tree.dir(deep);
    write_configuration(deep + "/MY.CFG", "DEEP");
    EXPECT_TRUE(load("\\CFG\\A_LONG~1\\NESTED\\MY", false));
    EXPECT_EQ(state.config_file_name, "\\CFG\\A_LONG~1\\NESTED\\MY.cfg");
    EXPECT_EQ(state.editor_global, "Z:\\VI.EXE");
    EXPECT_EQ(settings.archiver_index, 2);
    EXPECT_EQ(machine.console_lines(), Lines{});
}

TEST_F(ConfigurationTest, ASuccessfulLoadReloadsTheExcludeListAsAtStart) {
    write_configuration("WORK.CFG", "WORK");
    write_host("CFG/SKIP.EXL", "*.bak\r\n*.tmp\r\n");
    Dos with_gbxl = test_trees::dos_over(tree, "", {"GBXL=C:\\CFG\\SKIP.EXL"});
    HeadlessMachine m{with_gbxl};
    Screen s{m};
    ConfigurationContext ctx{s, settings, state, lists, structures, "C:\\", "C:\\"};
    lists.exclude_file_name = "OLD.EXL";
    EXPECT_FALSE(load_configuration(ctx, "NOPE", false, 1));
    EXPECT_EQ(lists.exclude_file_name, "OLD.EXL");
    EXPECT_TRUE(lists.exclude_list[0].empty());

    EXPECT_TRUE(load_configuration(ctx, "WORK", false, 1));
    EXPECT_EQ(lists.exclude_file_name, "C:\\CFG\\SKIP.EXL");
    EXPECT_EQ(lists.exclude_list[0], "*.BAK");
    EXPECT_EQ(lists.exclude_list[1], "*.TMP");
}

TEST_F(ConfigurationTest, TheActiveStructureIsSearchedInsteadOfThePath) {
    tree.dir("DEEP/NEST");
    write_configuration("DEEP/NEST/TREE.CFG", "TREE");
    write_configuration("CFG/TREE.CFG", "PATH");
    build_structure(structures, dos, 0);
    mark_slot(structures, structures.active_structure, true);
    EXPECT_TRUE(load("TREE", false));
    EXPECT_EQ(settings.archive_name, "TREE");
    EXPECT_EQ(state.config_file_name, "C:\\DEEP\\NEST\\TREE.CFG");
}

TEST_F(ConfigurationTest, ASavedNameIsFoundInTheWorkingDirectoryWhileAStructureIsActive) {
    tree.dir("DEEP");
    write_configuration("WORK.CFG", "ROOT");
    build_structure(structures, dos, 0);
    mark_slot(structures, structures.active_structure, true);
    EXPECT_TRUE(load("WORK", false));
    EXPECT_EQ(settings.archive_name, "ROOT");
    EXPECT_EQ(state.config_file_name, "C:\\WORK.CFG");
}

TEST_F(ConfigurationTest, MissingOrShortFilesLeaveTheRecordAndSayWhyWhenVerbose) {
    settings.archive_name = "KEPT";
    write_host("SHORT.CFG", std::string(185, '\1'));
    state.config_file_name = "C:\\OLD.CFG";

    EXPECT_FALSE(load("NOPE"));
    EXPECT_FALSE(load("SHORT"));
    EXPECT_EQ(machine.console_lines(),
              (Lines{"Cannot find NOPE.cfg", "Using default", "Reading C:\\SHORT.CFG", "",
                     "Error reading C:\\SHORT.CFG", "Using default"}));
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{default_tone, default_tone}));
    EXPECT_EQ(settings.archive_name, "KEPT");
    EXPECT_TRUE(state.config_file_name.empty());

    HeadlessMachine quiet_machine{dos};
    Screen quiet_screen{quiet_machine};
    ConfigurationContext quiet{quiet_screen, settings, state, lists, structures, "C:\\", "C:\\"};
    EXPECT_FALSE(load_configuration(quiet, "NOPE", false, 1));
    EXPECT_FALSE(load_configuration(quiet, "SHORT", false, 1));
    EXPECT_EQ(quiet_machine.console_lines(), Lines{});
    EXPECT_TRUE(quiet_machine.tones().empty());
}

TEST_F(ConfigurationTest, SavingOffersTheLastNameAndWritesTheRecord) {
    full_screen();
    settings.password = "SECRET";
    settings.archiver_index = 1;
    settings.option_on[6] = true;

    machine.push_key(enter);  // an empty answer: GOBY.CFG in the working directory
    EXPECT_TRUE(save_configuration(context, archiver_zoo));
    EXPECT_EQ(state.config_file_name, "GOBY.CFG");
    const std::string written = read_host("GOBY.CFG");
    ASSERT_EQ(written.size(), 186u);
    EXPECT_EQ(written.substr(161, 11), zeros_of(11));
    EXPECT_EQ(written[184], archiver_zoo);
    EXPECT_EQ(written[6], 1);
    EXPECT_EQ(settings.password, "SECRET");
    EXPECT_EQ(settings.archiver_index, archiver_zoo);
    const Settings back = decode_settings(
        [&] {
            SettingsBytes bytes{};
            std::copy(written.begin(), written.end(), bytes.begin());
            return bytes;
        }(),
        1);
    EXPECT_TRUE(back.option(7));
    EXPECT_TRUE(back.password.empty());
}

TEST_F(ConfigurationTest, ThePromptOffersTheConfigurationLastReadOrWritten) {
    full_screen();
    EXPECT_THROW(save_configuration(context, 1), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).substr(1, 30), "Config. file: Default=GOBY.CFG");

    write_configuration("CFG/MY.CFG", "OLD");
    state.config_file_name = "c:\\cfg\\my.cfg";
    machine.push_key(enter);
    EXPECT_TRUE(save_configuration(context, 1));
    EXPECT_EQ(state.config_file_name, "C:\\CFG\\MY.CFG");
    EXPECT_EQ(read_host("CFG/MY.CFG").substr(129, 1), std::string(1, '\0'));  // rewritten

    for (const KeyPress key : typed("backup")) machine.push_key(key);
    machine.push_key(enter);
    EXPECT_TRUE(save_configuration(context, 1));
    EXPECT_EQ(state.config_file_name, "BACKUP.CFG");
    EXPECT_EQ(read_host("BACKUP.CFG").size(), 186u);
}

TEST_F(ConfigurationTest, EscOrAFailedCreationWritesNothingAndKeepsTheName) {
    full_screen();
    state.config_file_name = "KEEP.CFG";
    machine.push_keys({ch('x'), esc});
    EXPECT_FALSE(save_configuration(context, 1));
    EXPECT_EQ(state.config_file_name, "KEEP.CFG");
    EXPECT_TRUE(read_host("KEEP.CFG").empty());
    EXPECT_TRUE(read_host("X.CFG").empty());

    for (const KeyPress key : typed("c:\\nowhere\\x")) machine.push_key(key);
    machine.push_key(enter);
    EXPECT_FALSE(save_configuration(context, 1));
    EXPECT_EQ(state.config_file_name, "KEEP.CFG");
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 0, 1500}}));
    const auto& held = machine.held_screens();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(row_text_of(held.back(), 6).substr(1, 38),
              "Error in creation of: C:\\NOWHERE\\X.CFG");
}

// A cursor-pad key ends the prompt as a cancel, which puts the old name back: writing
// then would put the settings over the configuration the user typed a new name to keep.
TEST_F(ConfigurationTest, APromptEndedByACursorKeyWritesNothing) {
    full_screen();
    write_configuration("MY.CFG", "OLD");
    const std::string before = read_host("MY.CFG");
    state.config_file_name = "MY.CFG";
    for (const KeyPress ending : {up, down, pgdn}) {
        for (const KeyPress key : typed("new")) machine.push_key(key);
        machine.push_key(ending);
        EXPECT_FALSE(save_configuration(context, 1)) << int{ending.scan};
        EXPECT_EQ(state.config_file_name, "MY.CFG");
        EXPECT_EQ(read_host("MY.CFG"), before);
        EXPECT_TRUE(read_host("NEW.CFG").empty());
    }
    state.config_file_name = "";
    machine.push_key(down);
    EXPECT_FALSE(save_configuration(context, 1));
    EXPECT_TRUE(read_host("GOBY.CFG").empty());
}

TEST_F(ConfigurationTest, ResetGivesEachArchiverItsDefaultsAndProgram) {
    tree.file("CFG/pkzip", true);
    for (int index = 1; index <= archiver_count; ++index) {
        Settings s;
        s.archive_name = "OLD.ZIP";
        s.option_on[2] = true;
        s.archiver_index = 4;
        s.view_flags = {};
        reset_settings(s, index, search_places(structures, dos, "C:\\"));
        EXPECT_EQ(s.option(13), index != archiver_pak) << index;
        EXPECT_EQ(s.option(10), index == archiver_pak) << index;
        EXPECT_FALSE(s.option(3)) << index;
        EXPECT_TRUE(s.archive_name.empty()) << index;
        EXPECT_EQ(s.archiver_index, 4) << index;
        EXPECT_EQ(view_sort_index(s), 8) << index;
        EXPECT_TRUE(s.view_flag(1) && s.view_flag(3) && !s.view_flag(2)) << index;
        const std::string expected = index == archiver_zip
                                         ? std::string("C:\\CFG\\PKZIP.EXE")
                                         : "C:\\UTILS\\" + std::string(program_mask(index));
        EXPECT_EQ(s.archiver_program, expected) << index;
    }
}

TEST(ResetSettings, GobysOwnArchiverOnYIsFoundFirst) {
    HostTree c_drive;
    HostTree y_drive;
    c_drive.file("pkzip", true);  // a host program of the same name where the user stands
    y_drive.file("pkzip", true);
    Dos dos{DosSetup{{{'C', c_drive.root()}, {'Y', y_drive.root()}}, "", {}, {}}};
    StructureState structures;
    Settings s;
    reset_settings(s, archiver_zip, search_places(structures, dos, "C:\\"));
    EXPECT_EQ(s.archiver_program, "Y:\\PKZIP.EXE");
}

}  // namespace
}  // namespace goby
