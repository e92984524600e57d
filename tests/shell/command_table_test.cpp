// Every one of the thirty commands from its key and from the F1 list: a started GOBY
// over a small tree, recording programs as archiver, unpacker and editor. For each
// command its own first screen or effect, then the main screen once it has ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Lines = std::vector<std::string>;

// Writes "run" and each argument on a line of REC.LOG beside itself.
constexpr const char* recorder = R"(#!/bin/sh
log="${0%/*}/rec.log"
printf 'run\n' >> "$log"
for a in "$@"; do printf 'arg:%s\n' "$a" >> "$log"; done
)";

// C:\ holds A.TXT, B.DAT and LIST.MRK (which names A.TXT); C:\ARCH two archives;
// C:\BIN the recorders, and is the whole PATH.
class Session {
  public:
    // A program started for real with its first screen drawn, ready for keys. Files a test needs
    // in the scanned tree go in through more_files: anything written later would miss the scan
    // made by start_up.
    explicit Session(const std::vector<std::string>& more_files = {})
        : dos_(DosSetup{{{'C', scratch_.root()}},
                        "",
                        {},
                        {"GOBY_NO_PATHCONV=1", "PATH=" + scratch_.root() + "/BIN"}}),
          machine(dos_),
          goby(machine) {
        write("A.TXT", "abc");
        write("B.DAT", "12345");
        write("LIST.MRK", "C:\\A.TXT\r\n");
        // Empty files are enough: the archives are only looked up by name or handed to the
        // recorders, and never unpacked.
        write("ARCH/ONE.ZIP", "");
        write("ARCH/TWO.ZIP", "");
        for (const std::string& name : more_files) write(name, "");
        for (const char* program : {"BIN/pkzip", "BIN/pkunzip", "BIN/ed"}) {
            write(program, recorder);
            // Without the execute bit the recorders could not be started. They carry lower-case
            // names without an extension, yet are reached as DOS programs such as C:\BIN\ED.EXE.
            chmod(host(program).c_str(), 0755);
        }
        // Started for real: the archiver is found along PATH, the drive is scanned.
        EXPECT_THROW(start_up(goby), KeysExhausted);
        // Set after start_up so that its own settings cannot replace them. The archive line has to
        // be drawn again before the snapshot, or the snapshot would lack BACKUP.ZIP and every
        // comparison with it would fail on row 5.
        goby.settings.archive_name = "BACKUP.ZIP";
        goby.settings_state.editor_global = "C:\\BIN\\ED.EXE";
        show_archive_line(goby);
        main_screen = machine.video();
    }

    std::string host(const std::string& name) const { return scratch_.root() + "/" + name; }

    // Creates the directories on the way, so ARCH/ONE.ZIP also makes ARCH. Binary mode keeps the
    // CR LF of the mark list as written.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
        std::ofstream(host(name), std::ios::binary) << text;
    }

    Lines log() const {
        // The log lies in BIN because the recorders write beside themselves. If none has run the
        // file is missing, the loop reads nothing and the result is empty.
        std::ifstream in(host("BIN/rec.log"));
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Looks at the screen as it stands now, with rows counted from 1 as in the machine's own
    // calls.
    bool shows(int row, const std::string& text) const {
        return machine.row_text(row).find(text) != std::string::npos;
    }

    // Searches the screens the machine kept along the way. A message that has been taken down
    // again before the keys run out can only be found here, not with shows.
    bool held(int row, const std::string& text) const {
        for (const VideoMemory& v : machine.held_screens()) {
            if (row_text_of(v, row).find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The main screen as at the start, but for the rows given, which the command changed.
    bool main_screen_but(std::initializer_list<int> rows) const {
        for (int row = 1; row <= 25; ++row) {
            if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
            if (row_text_of(main_screen, row) != machine.row_text(row)) return false;
            for (int x = 1; x <= 80; ++x) {
                // A row is 80 cells of two bytes, character then attribute. Column 3 of row 2
                // gives 160 + 4 + 1 = 165, the attribute byte of that cell.
                const auto offset = static_cast<std::size_t>((row - 1) * 160 + (x - 1) * 2 + 1);
                if (main_screen[offset] != machine.attr_at(x, row)) return false;
            }
        }
        return true;
    }

    // The keys into the main loop, which then waits for one more.
    void keys(const std::vector<KeyPress>& ks) {
        for (const KeyPress k : ks) machine.push_key(k);
        EXPECT_THROW(main_loop(goby), KeysExhausted);
    }

  private:
    // Members are built in the order of their declaration: the drive's directory, DOS over it, the
    // machine over DOS and GOBY over the machine. Moving one up would hand it something not yet
    // built. They are destroyed in the reverse order.
    ScratchDos scratch_;
    Dos dos_;

  public:
    HeadlessMachine machine;
    Goby goby;
    VideoMemory main_screen{};
};

using Check = std::function<bool(const Session&)>;

// Stricter than main_screen_but with no rows: it compares the video memory byte for byte and also
// requires that the console left by an outside program has been closed.
bool restored(const Session& s) {
    return s.machine.video() == s.main_screen && !s.machine.in_console_mode();
}

// Holds between the end of the outside program and the key that brings the screen back. The log
// must match exactly, so a second run or one argument too many fails.
bool ran(const Session& s, const Lines& lines) {
    return s.machine.in_console_mode() && s.log() == lines;
}

// One command and its two checks. Where finish is empty the command waits for no key, and both
// checks see the same state.
struct Row {
    const char* name;
    KeyPress key;
    Check first;                   // while the command waits for its first key
    std::vector<KeyPress> finish;  // what ends it from there
    Check after;                   // the main loop waiting again
};

// Only for ZIP: the row that changes the format spells out its own line.
const std::string archive_line = "Make/Update ZIP file: ";

std::vector<Row> rows() {
    return {
        {"F1",
         f(1),
         [](const Session& s) { return s.shows(6, "Function keys:  "); },
         {esc},
         restored},
        {"F2",
         f(2),
         [](const Session& s) { return s.shows(2, "<F2>   Sort by name"); },
         {},
         [](const Session& s) {  // left in the new order, extensions first
             // By extension B.DAT comes before LIST.MRK and A.TXT, so it moves to row 8. Besides
             // the three file rows only row 2 may differ, where the key's label changes.
             return s.shows(2, "<F2>   Sort by name") && s.shows(8, "B.DAT") &&
                    s.main_screen_but({2, 8, 9, 10});
         }},
        // The menu's F9 asks for the run, which goes as the main screen's F9.
        {"F3",
         f(3),
         [](const Session& s) {
             return s.shows(2, "Current ZIP settings:") && s.shows(3, "BACKUP.ZIP");
         },
         {f(9), enter, enter},
         [](const Session& s) {
             // The equality also proves that the archiver ran once only, although the run was
             // asked for from inside the menu.
             return restored(s) &&
                    s.log() == Lines{"run", "arg:-u", "arg:BACKUP.ZIP", "arg:@LUMA.MRK"};
         }},
        // With the structures on, the directory is picked in the tree browser.
        {"F4",
         f(4),
         [](const Session& s) { return s.shows(4, "C:\\ARCH\\"); },
         {down, enter},
         [](const Session& s) {
             // The file list now shows another directory, so the screen is not compared with the
             // snapshot; the path is checked both on the screen and in the state behind it.
             return s.shows(4, "Current path: C:\\ARCH\\") && s.shows(8, "ONE.ZIP") &&
                    s.goby.current_path == "C:\\ARCH\\";
         }},
        {"F5",
         f(5),
         [](const Session& s) { return s.shows(6, "Name of list file to save to: Default="); },
         {esc},
         restored},
        {"F6",
         f(6),
         [](const Session& s) { return s.shows(6, "Name of list file to load: "); },
         {ch('l'), ch('i'), ch('s'), ch('t'), enter},
         [](const Session& s) {  // the mark loaded is drawn on the list
             // The two screen checks work together: the first proves that something changed, the
             // second that it changed nowhere but in the file rows.
             return s.goby.files.marks.mark_count == 1 &&
                    s.goby.lists.mark_list_name == "C:\\LIST.MRK" && !s.main_screen_but({}) &&
                    s.main_screen_but({8, 9, 10});
         }},
        {"F7",
         f(7),
         [](const Session& s) { return s.shows(2, "Files included for ZIPPING:"); },
         {ch('x')},
         restored},
        {"F8",
         f(8),
         [](const Session& s) { return s.shows(2, "Change or insert"); },
         {esc},
         restored},
        {"F9",
         f(9),
         [](const Session& s) {
             return s.shows(6, "Ready to begin ZIP File construction  <ESC>--EXITS");
         },
         {enter, enter},
         [](const Session& s) {
             // The same log as for F3, since both ways must lead to the same archiver line.
             return restored(s) &&
                    s.log() == Lines{"run", "arg:-u", "arg:BACKUP.ZIP", "arg:@LUMA.MRK"};
         }},
        {"F10",
         f(10),
         [](const Session& s) { return s.shows(6, "ZIP file name: BACKUP.ZIP"); },
         {ch('n'), ch('e'), ch('w'), ch('.'), ch('z'), ch('i'), ch('p'), enter},
         [](const Session& s) {
             // The name was typed without any Backspace, so the first character has to replace the
             // BACKUP.ZIP on offer instead of adding to it.
             return s.shows(5, archive_line + "NEW.ZIP") && s.main_screen_but({5});
         }},

        {"Alt-F1",
         alt_f(1),
         [](const Session& s) { return s.shows(11, "Info on C:\\A.TXT"); },
         {ch('x')},
         restored},
        {"Alt-F2",
         alt_f(2),
         [](const Session& s) {
             return s.shows(3, "Files *.ZIP:") && s.shows(5, "C:\\ARCH\\ONE.ZIP") &&
                    s.shows(6, "C:\\ARCH\\TWO.ZIP");
         },
         {down, enter},
         [](const Session& s) {
             // The list opens on ONE.ZIP, so a single Down picks TWO.ZIP.
             return s.shows(5, archive_line + "C:\\ARCH\\TWO.ZIP") && s.main_screen_but({5});
         }},
        // A new format starts from its own defaults: the ZIP name goes with the old one.
        {"Alt-F3",
         alt_f(3),
         [](const Session& s) { return s.shows(9, "Archive format:"); },
         {ch('5')},
         [](const Session& s) {
             return s.shows(5, "Make/Update LZH file: None ") && s.main_screen_but({5});
         }},
        {"Alt-F4",
         alt_f(4),
         [](const Session& s) {
             // The notice is already gone when the main loop waits again, so it is looked for
             // among the held screens.
             return !s.goby.structures.structures_on && s.held(3, "Directory structure inactive.");
         },
         {},
         restored},
        {"Alt-F5",
         alt_f(5),
         [](const Session& s) { return s.shows(6, "Mark what? Default='*.*'"); },
         {esc},
         restored},
        {"Alt-F6",
         alt_f(6),
         [](const Session& s) { return s.shows(6, "UnMark what? Default='*.*'"); },
         {esc},
         restored},
        {"Alt-F7",
         alt_f(7),
         [](const Session& s) {
             // The editor is handed the temporary mark list by name, and is recorded like the
             // archiver.
             return ran(s, {"run", "arg:LUMA.MRK"});
         },
         {enter},
         [](const Session& s) {
             // Once the command is over the temporary list must be deleted as well, not just the
             // screen put back.
             return restored(s) && !std::filesystem::exists(s.host("LUMA.MRK"));
         }},
        {"Alt-F8",
         alt_f(8),
         [](const Session& s) { return s.shows(6, "Editor file name: Default= C:\\BIN\\ED.EXE"); },
         {esc},
         restored},
        {"Alt-F9",
         alt_f(9),
         [](const Session& s) { return s.shows(6, "Path to output file: Default= Current "); },
         {esc},
         restored},
        {"Alt-F10",
         alt_f(10),
         [](const Session& s) { return s.shows(6, "Locate ZIP file: BACKUP.ZIP"); },
         {backspace, backspace, backspace, backspace, backspace, backspace, backspace, backspace,
          backspace, backspace, ch('t'), ch('w'), ch('o'), enter},
         [](const Session& s) {
             // Ten Backspaces remove the ten characters of BACKUP.ZIP. The bare "two" is then
             // completed with the format's extension and found in C:\ARCH.
             return s.shows(5, archive_line + "C:\\ARCH\\TWO.ZIP") && s.main_screen_but({5});
         }},

        {"Ctrl-F1", ctrl_f(1), [](const Session& s) { return ran(s, {"run"}); }, {enter}, restored},
        {"Ctrl-F2",
         ctrl_f(2),
         [](const Session& s) {
             // The unpacker gets the archive's name and nothing else: no options are set for it.
             return ran(s, {"run", "arg:BACKUP.ZIP"});
         },
         {enter},
         restored},
        {"Ctrl-F3",
         ctrl_f(3),
         [](const Session& s) { return s.shows(6, "Current Un-arc output:Current "); },
         {esc},
         restored},
        {"Ctrl-F4",
         ctrl_f(4),
         [](const Session& s) { return s.shows(6, "Current disk structure=C:"); },
         {esc},
         restored},
        {"Ctrl-F5",
         ctrl_f(5),
         [](const Session& s) { return s.shows(6, "Remove which directory structure?"); },
         {esc},
         restored},
        {"Ctrl-F6",
         ctrl_f(6),
         [](const Session& s) { return s.shows(6, "Which structure do you want active?"); },
         {esc},
         restored},
        {"Ctrl-F7",
         ctrl_f(7),
         [](const Session& s) { return s.shows(6, "Load which exclude file? "); },
         {esc},
         restored},
        {"Ctrl-F8",
         ctrl_f(8),
         [](const Session& s) { return s.shows(3, "any excludes:"); },
         {esc},
         restored},
        {"Ctrl-F9",
         ctrl_f(9),
         [](const Session& s) { return s.shows(6, "Exclude file name: Default="); },
         {esc},
         restored},
        {"Ctrl-F10",
         ctrl_f(10),
         [](const Session& s) {
             return ran(s, {"run", "arg:-v", "arg:BACKUP.ZIP"});
         },
         {enter},
         restored},
    };
}

// F1, the page of the key's layer, its line, Enter.
std::vector<KeyPress> through_the_list(KeyPress key) {
    std::vector<KeyPress> keys{f(1)};
    int line = key.scan - 58;
    // The Alt layer, 104 to 113, has to be tested before the Ctrl layer, 94 to 103, because its
    // codes also pass the second test.
    if (key.scan >= 104) {
        keys.push_back(pgdn);
        line = key.scan - 103;
    } else if (key.scan >= 94) {
        keys.insert(keys.end(), {pgdn, pgdn});
        line = key.scan - 93;
    }
    for (int i = 1; i < line; ++i) keys.push_back(down);
    keys.push_back(enter);
    return keys;
}

TEST(EveryCommand, FromItsKeyAndFromTheList) {
    for (const Row& row : rows()) {
        for (const bool listed : {false, true}) {
            // F1 chosen from its own list runs nothing more: see the test below.
            if (listed && row.key.scan == 59) continue;
            const std::vector<KeyPress> route =
                listed ? through_the_list(row.key) : std::vector<KeyPress>{row.key};
            const std::string what = std::string(row.name) + (listed ? " from the list" : "");

            // Two sessions for each command. The exception that ends the first one unwinds the
            // command while it is still open, so it cannot be carried on; the second session
            // replays the same route and goes on to the finish.
            Session opened;
            opened.keys(route);
            EXPECT_TRUE(row.first(opened)) << what << "\n" << opened.machine.screen_dump();

            Session ended;
            std::vector<KeyPress> keys = route;
            keys.insert(keys.end(), row.finish.begin(), row.finish.end());
            ended.keys(keys);
            EXPECT_TRUE(row.after(ended)) << what << "\n" << ended.machine.screen_dump();
            // Nothing may be left for the next command: neither a key still to be acted on nor a
            // mark list flagged for deletion.
            EXPECT_EQ(ended.goby.screen.last_key, 0) << what;
            EXPECT_FALSE(ended.goby.lists.list_file_is_temporary) << what;
        }
    }
}

TEST(EveryCommand, F1ChosenFromItsListRunsNothingMore) {
    Session s;
    s.keys({f(1), enter});
    EXPECT_TRUE(restored(s)) << s.machine.screen_dump();
    // This tone is the sign that the choice was turned down; the unchanged screen and the empty
    // log show that nothing else came of it.
    EXPECT_EQ(s.machine.tones().back(), (Tone{1500, 15, 0}));
    EXPECT_TRUE(s.log().empty());
}

// A found name too long for the record's 30 characters.
const std::string deep_archive = "ARCH/LONGNAME/DEEPER/ABCDEFGH.ZIP";
// 36 characters, six more than fit.
const std::string deep_name = "C:\\ARCH\\LONGNAME\\DEEPER\\ABCDEFGH.ZIP";

struct NameCase {
    const char* what;
    std::vector<KeyPress> keys;
    std::string name;     // archive_name afterwards
    std::string message;  // held in the message box on the way, if any
};

// Each case gets a session of its own, so a name stored by one cannot pass for the result of the
// next. The deep archive is in place before the drive is scanned.
void check_name_cases(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        Session s({deep_archive});
        s.keys(c.keys);
        EXPECT_EQ(s.goby.settings.archive_name, c.name) << c.what;
        // An empty name is drawn as "None ", so the screen is checked in that case too.
        EXPECT_TRUE(s.shows(5, archive_line + (c.name.empty() ? "None " : c.name))) << c.what;
        EXPECT_TRUE(s.main_screen_but({5})) << c.what << "\n" << s.machine.screen_dump();
        // An empty message only means that none is looked for; it does not assert that none was
        // shown.
        if (!c.message.empty()) {
            EXPECT_TRUE(s.held(6, c.message)) << c.what;
        }
    }
}

TEST(LocatingKeys, AltF2StoresTheArchivePickedOrKeepsTheName) {
    check_name_cases({
        // The structure's last path comes first: the deep archive, then ONE and TWO.
        {"too long for the record", {alt_f(2), enter}, "BACKUP.ZIP", "Name too long: " + deep_name},
        {"Down, Enter", {alt_f(2), down, enter}, "C:\\ARCH\\ONE.ZIP", ""},
        {"letters are ignored", {alt_f(2), ch('x'), down, down, enter}, "C:\\ARCH\\TWO.ZIP", ""},
        {"Esc keeps the name", {alt_f(2), down, esc}, "BACKUP.ZIP", ""},
        {"the structure is searched while switched off",
         {alt_f(4), alt_f(2), down, enter},
         "C:\\ARCH\\ONE.ZIP",
         ""},
    });
}

TEST(LocatingKeys, AltF2WithoutArchivesOfTheFormatChangesNothing) {
    Session s;
    s.goby.archiver_index = 4;  // ZOO: none in the tree
    show_archive_line(s.goby);
    // A fresh snapshot, because the session's own still shows the archive line for ZIP.
    const VideoMemory before = s.machine.video();
    s.keys({alt_f(2)});
    EXPECT_EQ(s.goby.settings.archive_name, "BACKUP.ZIP");
    EXPECT_EQ(s.machine.video(), before);
}

TEST(LocatingKeys, AltF10StoresTheArchiveFoundOrKeepsTheName) {
    std::vector<KeyPress> two = typed("two");
    two.push_back(enter);
    std::vector<KeyPress> missing = typed("missing");
    missing.push_back(enter);
    std::vector<KeyPress> deep = typed("abcdefgh");
    deep.push_back(enter);
    // Goes through pointers so that Alt-F10 is put in front of the vectors themselves; a plain
    // list of the three would hold copies.
    for (std::vector<KeyPress>* keys : {&two, &missing, &deep})
        keys->insert(keys->begin(), alt_f(10));
    // "two" and "abcdefgh" both find an archive by its bare name, but the second lies too deep:
    // its full path exceeds the 30 characters, so the old name stays. Enter alone is the one case
    // here that empties the name.
    check_name_cases({
        {"a bare name found in the structure", two, "C:\\ARCH\\TWO.ZIP", ""},
        {"Esc keeps the name", {alt_f(10), esc}, "BACKUP.ZIP", ""},
        {"Enter alone clears it", {alt_f(10), enter}, "", ""},
        {"nothing found", missing, "BACKUP.ZIP", "No files found with matching specs..."},
        {"too long for the record", deep, "BACKUP.ZIP", "Name too long: " + deep_name},
        // The name offered is looked up as it stands: BACKUP.ZIP is nowhere.
        {"a cursor-pad key",
         {alt_f(10), up},
         "BACKUP.ZIP",
         "No files found with matching specs..."},
        {"Backspace edits the name offered",
         {alt_f(10), backspace, backspace, backspace, backspace, backspace, backspace, backspace,
          backspace, backspace, backspace, ch('o'), ch('n'), ch('e'), up},
         "BACKUP.ZIP",
         "No files found with matching specs..."},
    });
}

}  // namespace
}  // namespace goby
