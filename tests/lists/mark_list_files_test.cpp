#include "lists/mark_list_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "archiver/archiver_state.h"
#include "filelist/file_view.h"
#include "lists/list_file.h"
#include "names/host_tree.h"
#include "names/search.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Lines = std::vector<std::string>;

// C: holds A.TXT, B.TXT and C.TXT, read into the file list and shown.
struct MarkListFilesTest : testing::Test {
    MarkListFilesTest() {
        init_screen(screen);
        machine.set_text_mode();
        init_file_list(files);
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) write_host(name, "x");
        read_directory(files, screen, "C:\\");
        show_first_page(screen, files);
    }

    std::string host(const std::string& name) const { return machine.scratch_root() + "/" + name; }
    void write_host(const std::string& name, const std::string& bytes) const {
        test_files::write_host_file(host(name), bytes);
    }
    std::string read_host(const std::string& name) const {
        return test_files::read_host_file(host(name));
    }
    bool host_exists(const std::string& name) const {
        struct stat st {};
        return stat(host(name).c_str(), &st) == 0;
    }
    void type(std::string_view text, KeyPress last = enter) {
        for (const KeyPress key : typed(text)) machine.push_key(key);
        machine.push_key(last);
    }
    Lines marks() const {
        Lines out;
        for (int i = 0; i < files.marks.mark_count; ++i) {
            const MarkEntry& m = files.marks.entries[static_cast<std::size_t>(i)];
            out.push_back(m.directory.str() + "|" + m.name.str());
        }
        return out;
    }
    std::uint8_t flag_of(std::string_view name) const {
        for (const FileEntry& e : files.list.ordering) {
            if (e.name == name) return e.marked;
        }
        return 255;
    }
    // A program on C: running the shell lines given, with its arguments in
    // NAME.args; it shows as C:\NAME.EXE.
    void write_program(const std::string& name, const std::string& body) const {
        std::ofstream script(host(name));
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$#\" \"$@\" > '" << host(name) << ".args'\n"
               << body << "\n";
        script.close();
        chmod(host(name).c_str(), 0755);
    }
    Lines arguments_of(const std::string& name) const {
        std::ifstream in(host(name) + ".args");
        Lines args;
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }
    SearchPlaces places() { return {machine.dos(), "C:\\", {}}; }

    HeadlessMachine machine;
    Screen screen{machine};
    FileListState files;
    ListsState lists;
    ArchiverState archiver;
};

TEST_F(MarkListFilesTest, SaveProposesGobyMrkInTheCurrentPathAndWritesIt) {
    add_mark(files.marks, "A.TXT", "C:\\");
    add_mark(files.marks, "B.TXT", "C:\\");
    files.wildcards[0] = "C:\\*.BAS";
    EXPECT_THROW(save_mark_list(screen, files, lists, "C:\\"), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).find("Name of list file to save to: Default=C:\\GOBY.MRK "), 1u);

    lists = {};
    machine.push_key(enter);
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "C:\\GOBY.MRK");
    EXPECT_EQ(read_host("GOBY.MRK"), "C:\\A.TXT\r\nC:\\B.TXT\r\nC:\\*.BAS\r\n");
    EXPECT_FALSE(lists.list_file_is_temporary);

    type("mylist");
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "MYLIST.MRK");
    EXPECT_EQ(read_host("MYLIST.MRK"), read_host("GOBY.MRK"));
    EXPECT_EQ(lists.mark_list_name, "MYLIST.MRK");
    EXPECT_THROW(save_mark_list(screen, files, lists, "C:\\"), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).find("Name of list file to save to: Default=MYLIST.MRK "), 1u);
}

TEST_F(MarkListFilesTest, SaveEndedByEscKeepsTheProposedNameAndAnArrowWritesIt) {
    add_mark(files.marks, "A.TXT", "C:\\");
    machine.push_key(esc);
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "C:\\GOBY.MRK");
    EXPECT_FALSE(host_exists("GOBY.MRK"));
    EXPECT_EQ(lists.mark_list_name, "C:\\GOBY.MRK");

    machine.push_key(down);
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "C:\\GOBY.MRK");
    EXPECT_EQ(read_host("GOBY.MRK"), "C:\\A.TXT\r\n");

    type("my list");  // a blank would split the archiver's line: refused, nothing written
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "C:\\GOBY.MRK");
    EXPECT_FALSE(host_exists("MY LIST.MRK"));
}

TEST_F(MarkListFilesTest, ALongProposedNameStaysInsideTheBoxAndIsEditedWhole) {
    std::string host_dir = machine.scratch_root();
    std::string deep = "C:\\";
    for (int level = 1; level <= 6; ++level) {
        const std::string name = "DEEPDIR" + std::to_string(level);
        host_dir += "/" + name;
        mkdir(host_dir.c_str(), 0755);
        deep += name + "\\";
    }
    add_mark(files.marks, "A.TXT", "C:\\");
    EXPECT_THROW(save_mark_list(screen, files, lists, deep), KeysExhausted);
    const std::string label = "Name of list file to save to: Default=";
    const std::string name = deep + "GOBY.MRK";
    EXPECT_EQ(machine.row_text(6).substr(1, 78),
              label + "..." + name.substr(name.size() - (77 - label.size() - 3)) + "\xBA");
    EXPECT_EQ(machine.row_text(7).substr(0, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");

    std::vector<KeyPress> keys(8, backspace);  // GOBY.MRK rubbed out of the whole name
    for (const KeyPress key : typed("x")) keys.push_back(key);
    keys.push_back(enter);
    for (const KeyPress key : keys) machine.push_key(key);
    EXPECT_EQ(save_mark_list(screen, files, lists, deep), deep + "X.MRK");
    std::ifstream written(host_dir + "/X.MRK", std::ios::binary);
    std::ostringstream bytes;
    bytes << written.rdbuf();
    EXPECT_EQ(bytes.str(), "C:\\A.TXT\r\n");
}

TEST_F(MarkListFilesTest, LoadTakesEachLineAsDirectoryAndNameUpToCtrlZ) {
    write_host("SAVED.MRK",
               "C:\\B.TXT\r\nC.TXT\r\nD:\\OTHER\\A.TXT\r\nC:\\WORK\\\r\n\r\nC:\\*.BAS\r\n"
               "C:\\B.TXT\r\nc:b.txt\r\n.\\C.TXT\r\nLAST.TXT\x1A"
               "AFTER.TXT\r\n");
    add_mark(files.marks, "B.TXT", "C:\\");
    type("saved");
    EXPECT_EQ(load_mark_list(screen, files, places()), "C:\\SAVED.MRK");
    // A file already held under another spelling (case, "C:", ".\\") is passed over.
    EXPECT_EQ(marks(),
              (Lines{"C:\\|B.TXT", "|C.TXT", "D:\\OTHER\\|A.TXT", "C:\\|*.BAS", "|LAST.TXT"}));
    // Only the files of the directory shown show marked: D:\OTHER's A.TXT is another.
    EXPECT_EQ(flag_of("A.TXT"), 0);
    EXPECT_EQ(flag_of("C.TXT"), 1);
    EXPECT_EQ(machine.char_at(2, 8), ' ');
    EXPECT_EQ(machine.char_at(2, 10), mark_indicator);
    EXPECT_TRUE(machine.tones().empty());

    type("saved");  // the same file again adds nothing
    EXPECT_EQ(load_mark_list(screen, files, places()), "C:\\SAVED.MRK");
    EXPECT_EQ(files.marks.mark_count, 5);
}

TEST(MarkListLoad, FindsAListSavedInTheWorkingDirectoryWhileAnotherIsShown) {
    test_trees::HostTree tree;
    tree.dir("SUB");
    tree.dir("BIN");
    Dos dos = test_trees::dos_over(tree, "", {"PATH=" + tree.host("BIN")});
    HeadlessMachine machine{dos};
    Screen screen{machine};
    init_screen(screen);
    machine.set_text_mode();
    FileListState files;
    init_file_list(files);
    ListsState lists;
    add_mark(files.marks, "A.TXT", "C:\\");
    for (const KeyPress key : typed("saved")) machine.push_key(key);
    machine.push_key(enter);
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\SUB\\"), "SAVED.MRK");

    files.marks = {};
    for (const KeyPress key : typed("saved")) machine.push_key(key);
    machine.push_key(enter);
    EXPECT_EQ(load_mark_list(screen, files, {dos, "C:\\SUB\\", {}}), "C:\\SAVED.MRK");
    EXPECT_EQ(files.marks.mark_count, 1);
    EXPECT_EQ(files.marks.entries[0].name, "A.TXT");
}

TEST_F(MarkListFilesTest, LoadFailuresGiveNoListName) {
    type("nosuch");
    EXPECT_EQ(load_mark_list(screen, files, places()), "");
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{500, 0, 1500}}));
    EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).find("Cannot open NOSUCH "), 1u);

    machine.push_key(esc);
    EXPECT_EQ(load_mark_list(screen, files, places()), "");

    // A list the mark list cannot hold whole is taken in up to the last free entry.
    std::string many;
    for (int i = 1; i <= 305; ++i) many += "C:\\F" + std::to_string(i) + ".TXT\r\n";
    write_host("MANY.MRK", many);
    add_mark(files.marks, "A.TXT", "C:\\");
    type("many");
    EXPECT_EQ(load_mark_list(screen, files, places()), "");
    EXPECT_EQ(files.marks.mark_count, 300);
    EXPECT_EQ(marks().back(), "C:\\|F299.TXT");
    EXPECT_EQ(machine.tones().back(), (Tone{300, 50, 2000}));
}

// "C:\...\DDDDDDD.D\": a directory of 255 characters, as deep as GOBY shows one.
std::string deepest_directory() {
    std::string directory = "C:\\";
    while (directory.size() + 13 <= 245) directory += "DDDDDDDD.DDD\\";
    directory += std::string(254 - 2 - directory.size(), 'D') + ".D\\";
    return directory;
}

// A line of up to 267 characters is a mark; a longer one, or one whose directory or
// name a mark cannot hold, is refused whole, and the list was not taken in whole.
TEST_F(MarkListFilesTest, LoadTakesLinesOfUpTo267CharactersAndRefusesLongerOnesWhole) {
    const std::string directory = deepest_directory();
    ASSERT_EQ(directory.size(), 255u);
    const std::string deep_dir = "C:\\" + std::string(258, 'D') + "\\";
    write_host("LONG.MRK", directory + "ABCDEFGH.TXT\r\n" + directory + "ABCDEFGH.TXTX\r\n" +
                               deep_dir + "A.B\r\n" + std::string(260, 'N') + "\r\nC:\\B.TXT\r\n");
    type("long");
    EXPECT_EQ(load_mark_list(screen, files, places()), "");
    EXPECT_EQ(marks(), (Lines{directory + "|ABCDEFGH.TXT", "C:\\|B.TXT"}));
    EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).find("Name too long: C:\\DD..."), 1u);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
}

// What F5 writes, F6 and the read-back after Alt-F7 give back as the same names.
TEST_F(MarkListFilesTest, MarksWrittenReadBackAsTheSameNames) {
    const std::string directory = deepest_directory();
    add_mark(files.marks, "ABCDEFGH.TXT", directory);
    add_mark(files.marks, "A.TXT", "C:\\");
    const Lines written = marks();
    type("round");
    EXPECT_EQ(save_mark_list(screen, files, lists, "C:\\"), "ROUND.MRK");
    files.marks = {};
    type("round");
    EXPECT_EQ(load_mark_list(screen, files, places()), "C:\\ROUND.MRK");
    EXPECT_EQ(marks(), written);

    write_program("ed", "true");
    machine.push_key(ch('x'));
    edit_mark_list(screen, archiver, files, lists, "C:\\", "C:\\ED.EXE", "C:\\NONE.EXE");
    EXPECT_EQ(marks(), written);
}

TEST_F(MarkListFilesTest, ViewShowsFortyLinesToAScreen) {
    for (int i = 1; i <= 45; ++i) add_mark(files.marks, "F" + std::to_string(i) + ".TXT", "C:\\");
    EXPECT_THROW(view_mark_list(screen, files), KeysExhausted);
    EXPECT_EQ(machine.row_text(2).find("Files included for ZIPPING:"), 26u);
    EXPECT_EQ(machine.char_at(1, 1), 0xC9);
    EXPECT_EQ(machine.attr_at(1, 1), colour_yellow);
    EXPECT_EQ(machine.row_text(4).substr(2, 9), "C:\\F1.TXT");
    EXPECT_EQ(machine.row_text(4).substr(42, 10), "C:\\F21.TXT");
    EXPECT_EQ(machine.row_text(23).substr(42, 10), "C:\\F40.TXT");
    EXPECT_EQ(machine.row_text(24).find("Hit any key to continue"), 28u);

    machine.push_key(ch('x'));
    EXPECT_THROW(view_mark_list(screen, files), KeysExhausted);
    machine.push_key(ch('x'));
    EXPECT_THROW(view_mark_list(screen, files), KeysExhausted);  // second screen
    EXPECT_EQ(machine.row_text(4).substr(2, 10), "C:\\F41.TXT");
    EXPECT_EQ(machine.row_text(8).substr(2, 10), "C:\\F45.TXT");
    EXPECT_EQ(machine.row_text(9).substr(2, 10), std::string(10, ' '));
    EXPECT_EQ(machine.row_text(4).substr(42, 10), std::string(10, ' '));

    machine.push_keys({ch('x'), ch('x')});
    screen.last_key = 99;
    view_mark_list(screen, files);
    EXPECT_EQ(screen.last_key, 0);
}

TEST_F(MarkListFilesTest, ViewPutsTheWildcardsFirst) {
    for (int i = 0; i < wildcard_capacity; ++i)
        files.wildcards[static_cast<std::size_t>(i)] = "C:\\W" + std::to_string(i + 1) + ".*";
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) add_mark(files.marks, name, "C:\\");
    EXPECT_THROW(view_mark_list(screen, files), KeysExhausted);
    EXPECT_EQ(machine.row_text(4).substr(2, 7), "C:\\W1.*");
    EXPECT_EQ(machine.row_text(23).substr(2, 8), "C:\\W20.*");
    EXPECT_EQ(machine.row_text(4).substr(42, 8), "C:\\A.TXT");
    EXPECT_EQ(machine.row_text(6).substr(42, 8), "C:\\C.TXT");
    EXPECT_EQ(machine.row_text(7).substr(42, 8), std::string(8, ' '));
}

TEST_F(MarkListFilesTest, TheCommandProcessorRunsWithoutAnArgumentAndTheFileIsReadBack) {
    // The "shell" appends a line, as a user would with an editor of their own.
    write_program("cmdproc", "printf 'C:\\\\c.txt\\r\\n' >> '" + host("LUMA.MRK") + "'");
    add_mark(files.marks, "A.TXT", "C:\\");
    for (const char* editor : {"", "SHELL"}) {
        machine.push_key(ch('x'));
        edit_mark_list(screen, archiver, files, lists, "C:\\", editor, "C:\\CMDPROC.EXE");
        EXPECT_EQ(arguments_of("cmdproc"), Lines{"0"}) << editor;
        EXPECT_FALSE(host_exists("LUMA.MRK")) << editor;
    }
    // The second run's C.TXT is held already: one mark for the file.
    EXPECT_EQ(marks(), (Lines{"C:\\|A.TXT", "C:\\|C.TXT"}));
    EXPECT_EQ(flag_of("C.TXT"), 1);
    EXPECT_EQ(machine.console_lines().back(), "Press any key to continue...");
    EXPECT_FALSE(machine.in_console_mode());
}

TEST_F(MarkListFilesTest, AnEditorThatDeletesALineUnmarksThatFile) {
    write_program("ed", "sed -i '/B.TXT/d' \"$1\"");
    for (const char* name : {"A.TXT", "B.TXT"}) {
        files.list.ordering[name[0] == 'A' ? 0 : 1].marked = 1;
        add_mark(files.marks, name, "C:\\");
    }
    // Read back, a mark of another directory flags no file of the one shown.
    add_mark(files.marks, "C.TXT", "D:\\ELSE\\");
    show_mark_indicators(screen, files, true);
    const VideoMemory before = machine.video();
    machine.push_key(ch('x'));
    edit_mark_list(screen, archiver, files, lists, "C:\\", "C:\\ED.EXE", "C:\\NONE.EXE");
    EXPECT_EQ(arguments_of("ed"), (Lines{"1", "LUMA.MRK"}));
    EXPECT_EQ(marks(), (Lines{"C:\\|A.TXT", "D:\\ELSE\\|C.TXT"}));
    EXPECT_EQ(flag_of("B.TXT"), 0);
    EXPECT_EQ(flag_of("C.TXT"), 0);
    EXPECT_FALSE(host_exists("LUMA.MRK"));
    EXPECT_EQ(machine.char_at(2, 9), ' ');  // B.TXT's indicator gone
    EXPECT_EQ(machine.char_at(2, 8), mark_indicator);
    VideoMemory expected = before;
    expected[160 * 8 + 2] = ' ';
    expected[160 * 8 + 4] = ' ';
    EXPECT_EQ(machine.video(), expected);

    // A named list stays after it was read back.
    lists.mark_list_name = "KEPT.MRK";
    machine.push_key(ch('x'));
    edit_mark_list(screen, archiver, files, lists, "C:\\", "C:\\ED.EXE", "C:\\NONE.EXE");
    EXPECT_EQ(read_host("KEPT.MRK"), "C:\\A.TXT\r\nD:\\ELSE\\C.TXT\r\n");
}

TEST_F(MarkListFilesTest, AnEditorThatCannotRunLeavesTheMarksAsWritten) {
    add_mark(files.marks, "a.txt", "c:\\");
    machine.push_key(ch('x'));
    edit_mark_list(screen, archiver, files, lists, "C:\\", "C:\\MISSING.EXE", "");
    EXPECT_EQ(machine.console_lines(),
              (Lines{"File not found", "", "Press any key to continue..."}));
    EXPECT_EQ(marks(), Lines{"C:\\|A.TXT"});  // read back upper-cased
    EXPECT_EQ(flag_of("A.TXT"), 1);
}

TEST_F(MarkListFilesTest, NothingRunsWhenTheListFileCannotBeWritten) {
    write_program("ed", "");
    add_mark(files.marks, "A.TXT", "C:\\");
    lists.mark_list_name = "C:\\NOWHERE\\L.MRK";
    edit_mark_list(screen, archiver, files, lists, "C:\\", "C:\\ED.EXE", "");
    EXPECT_FALSE(host_exists("ed.args"));
    EXPECT_EQ(marks(), Lines{"C:\\|A.TXT"});
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 0, 1500}}));
}

TEST_F(MarkListFilesTest, TheEditorNameIsFoundKeptOrRefused) {
    Text<255> editor_global;
    Text<25> editor_name;
    write_program("myed", "");
    EXPECT_THROW(ask_editor_name(screen, places(), editor_global, editor_name), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).substr(1, 32), "Editor file name: Default= None ");

    type("myed");
    ask_editor_name(screen, places(), editor_global, editor_name);
    EXPECT_EQ(editor_global, "C:\\MYED.EXE");
    EXPECT_EQ(editor_name, "C:\\MYED.EXE");

    machine.push_keys({backspace, backspace, backspace, backspace, backspace, backspace, backspace,
                       backspace, backspace, backspace, backspace, enter});
    ask_editor_name(screen, places(), editor_global, editor_name);  // empty: kept
    EXPECT_EQ(editor_global, "C:\\MYED.EXE");

    type("%env");
    ask_editor_name(screen, places(), editor_global, editor_name);
    EXPECT_EQ(editor_global, "%ENV");
    EXPECT_EQ(editor_name, "%ENV");

    type("%A_VARIABLE_NAME_TOO_LONG_");
    ask_editor_name(screen, places(), editor_global, editor_name);
    EXPECT_EQ(editor_global, "%ENV");
    EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).substr(1, 15), "Name too long: ");
}

}  // namespace
}  // namespace goby
