#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "names/host_tree.h"
#include "platform/dos/dos.h"
#include "platform/terminal/pty_session.h"
#include "support/host_files.h"

namespace goby {
namespace {

using test_pty::PtySession;

constexpr std::size_t npos = std::string::npos;

// Runs a small program on a terminal machine of its own; its exit status is the
// program's result, 100 when the machine gave up.
int on_terminal_machine(const std::function<int(TerminalMachine&)>& program) {
    try {
        char name[] = "goby";
        char* argv[] = {name, nullptr};
        Dos dos = Dos::from_host(1, argv);
        TerminalMachine machine(dos);
        return program(machine);
    } catch (const std::exception&) {
        return 100;
    }
}

// The full screen with READY on it, one key, back to the console; its exit status is
// the key's character.
int ready_then_key() {
    return on_terminal_machine([](TerminalMachine& machine) {
        machine.clear_window();
        machine.write("console line\r\n");
        machine.set_text_mode();
        machine.write("READY");
        const KeyPress key = machine.read_key();
        machine.enter_console_mode();
        return int{key.character};
    });
}

TEST(TerminalBytes, XtermAltAndTheKeypadAreSetBeforeTheFirstKeyAndUndoneAtTheEnd) {
    PtySession goby(ready_then_key, {{"TERM", "xterm-256color"}});
    ASSERT_TRUE(goby.wait_for("READY")) << goby.output();
    const std::string before_key = goby.output();
    EXPECT_NE(before_key.find("\x1b[?1036s\x1b[?1036h"), npos) << "meta-sends-escape not asked for";
    EXPECT_NE(before_key.find("\x1b[?1h\x1b="), npos) << "keypad not in application mode";
    EXPECT_LT(before_key.find("console line"), before_key.find("\x1b[?1036h"))
        << "console text and escape strings out of order";
    goby.type("q");
    EXPECT_EQ(goby.wait_for_exit(), 'q');
    const std::string after_key = goby.output().substr(before_key.size());
    EXPECT_NE(after_key.find("\x1b[?1l\x1b>"), npos) << "keypad left in application mode";
    EXPECT_NE(after_key.find("\x1b[?1036r"), npos) << "meta-sends-escape not restored";
}

// The full screen with the cursor parked, then placed as for editing a line, then parked
// again; a key after each. A fourth key ends it through the console.
int parked_editing_parked() {
    return on_terminal_machine([](TerminalMachine& machine) {
        machine.set_text_mode();
        machine.write("PARKED");
        machine.goto_xy(Machine::parked_column, Machine::parked_row);
        machine.read_key();
        machine.goto_xy(1, 2);
        machine.write("EDITING");
        machine.read_key();
        machine.goto_xy(1, 3);
        machine.write("AGAIN");
        machine.goto_xy(Machine::parked_column, Machine::parked_row);
        machine.read_key();
        machine.read_key();
        machine.enter_console_mode();
        return 0;
    });
}

// xterm's civis and cnorm.
constexpr std::string_view hidden_cursor = "\x1b[?25l";
constexpr std::string_view shown_cursor = "\x1b[?12l\x1b[?25h";

TEST(TerminalBytes, TheCursorIsHiddenOnlyWhileParkedAndShownOnEveryWayOut) {
    enum class WayOut { end, suspend, signal };
    for (const WayOut way : {WayOut::end, WayOut::suspend, WayOut::signal}) {
        SCOPED_TRACE(static_cast<int>(way));
        PtySession goby(parked_editing_parked, {{"TERM", "xterm-256color"}});
        ASSERT_TRUE(goby.wait_for("PARKED")) << goby.output();
        EXPECT_TRUE(goby.wait_for(hidden_cursor, 5000, goby.output().find("PARKED")));
        goby.type("a");
        ASSERT_TRUE(goby.wait_for("EDITING")) << goby.output();
        EXPECT_TRUE(goby.wait_for(shown_cursor, 5000, goby.output().find("EDITING")));
        goby.type("b");
        ASSERT_TRUE(goby.wait_for("AGAIN")) << goby.output();
        const std::size_t again = goby.output().find("AGAIN");
        EXPECT_TRUE(goby.wait_for(hidden_cursor, 5000, again));
        const std::size_t parked = goby.output().find(hidden_cursor, again);
        switch (way) {
            case WayOut::end:
                goby.type("cd");
                EXPECT_EQ(goby.wait_for_exit(), 0);
                break;
            case WayOut::suspend: {
                // The stop itself is dropped (the test's terminal has no job control),
                // but the cursor goes back on for the shell and off again after.
                goby.type("\x1a");
                ASSERT_TRUE(goby.wait_for(shown_cursor, 5000, parked)) << goby.output();
                const std::size_t shown = goby.output().find(shown_cursor, parked);
                EXPECT_TRUE(goby.wait_for(hidden_cursor, 5000, shown)) << goby.output();
                goby.type("cd");
                EXPECT_EQ(goby.wait_for_exit(), 0);
                break;
            }
            case WayOut::signal:
                kill(goby.pid(), SIGTERM);
                EXPECT_EQ(goby.wait_for_exit(), 128 + SIGTERM);
                break;
        }
        const std::string after_parked = goby.output().substr(parked + hidden_cursor.size());
        const std::size_t last_shown = after_parked.rfind(shown_cursor);
        ASSERT_NE(last_shown, npos) << "the cursor is left hidden";
        EXPECT_EQ(after_parked.find(hidden_cursor, last_shown), npos) << "hidden again at the end";
    }
}

// Long work that looks for Esc between its steps; after the Esc it reads two keys, and
// its exit status says whether they were the ones typed around the Esc.
int keys_around_esc() {
    return on_terminal_machine([](TerminalMachine& machine) {
        machine.set_text_mode();
        machine.write("WORKING");
        machine.show_now();
        while (!machine.take_esc()) machine.delay(5);
        machine.write("ENDED");
        const KeyPress first = machine.read_key();
        const KeyPress second = machine.read_key();
        machine.enter_console_mode();
        return first.character == 'a' && second.character == 'b' ? 0 : 1;
    });
}

TEST(TerminalKeys, TheEscThatEndsLongWorkLeavesTheKeysTypedBesideItQueued) {
    PtySession goby(keys_around_esc, {{"TERM", "xterm-256color"}});
    ASSERT_TRUE(goby.wait_for("WORKING")) << goby.output();
    goby.type("a");
    usleep(100 * 1000);  // apart, or Esc and the next key are one Alt key
    goby.type("\x1b");
    ASSERT_TRUE(goby.wait_for("ENDED")) << goby.output();
    goby.type("b");
    EXPECT_EQ(goby.wait_for_exit(), 0);
}

TEST(TerminalBytes, PaddingOfTheTerminalDescriptionNeverShowsAsText) {
    PtySession goby(ready_then_key, {{"TERM", "vt100"}});
    ASSERT_TRUE(goby.wait_for("READY")) << goby.output();
    EXPECT_NE(goby.output().find("console line"), npos);
    kill(goby.pid(), SIGTERM);
    EXPECT_EQ(goby.wait_for_exit(), 128 + SIGTERM);
    EXPECT_EQ(goby.output().find("$<"), npos) << goby.output();
    EXPECT_NE(goby.output().find("\x1b[?1l\x1b>"), npos) << "the emergency restore left the keypad";
}

TEST(TerminalBytes, ATerminalThatCannotPlaceTheCursorIsRefused) {
    PtySession goby([] { return test_pty::run_program(GOBY_EXECUTABLE, {}); }, {{"TERM", "dumb"}});
    EXPECT_EQ(goby.wait_for_exit(), 1);
    EXPECT_NE(goby.output().find("goby: the terminal type \"dumb\" cannot place the cursor"), npos)
        << goby.output();
    EXPECT_EQ(goby.output().find('\x1b'), npos) << "escape bytes sent to a dumb terminal";
}

TEST(TerminalBytes, AnOutputThatIsNoTerminalGetsNoEscapeBytes) {
    char path[] = "/tmp/goby-stdout-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    PtySession goby(
        [file] {
            dup2(file, STDOUT_FILENO);
            return test_pty::run_program(GOBY_EXECUTABLE, {});
        },
        {{"TERM", "xterm-256color"}});
    EXPECT_EQ(goby.wait_for_exit(), 1);
    EXPECT_NE(goby.output().find("goby: GOBY needs a terminal for its screens"), npos);
    std::string written;
    char buffer[4096];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) {
        written.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(written.find('\x1b'), npos) << written;
    close(file);
    unlink(path);
}

// What a body run beside a terminal writes to standard output when that is a file.
std::string written_to_a_file(const std::function<int()>& body, const test_pty::Environment& env) {
    char path[] = "/tmp/goby-stdout-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return "no file";
    PtySession session(
        [file, &body] {
            dup2(file, STDOUT_FILENO);
            return body();
        },
        env);
    EXPECT_EQ(session.wait_for_exit(), 0) << session.output();
    const std::string written = test_files::read_host_file(path);
    close(file);
    unlink(path);
    return written;
}

// GOBY's own console lines, where standard output is no terminal (a file, a pipe, a cron
// log), end in LF as every other tool's do; a CR of its own stays.
TEST(TerminalBytes, LinesToAFileOrAPipeEndInLfAlone) {
    const std::string lines = written_to_a_file(
        [] {
            return on_terminal_machine([](TerminalMachine& machine) {
                machine.write("one");
                machine.write_line_end();
                machine.write("two\r\na\rb");
                machine.write_line_end();
                return 0;
            });
        },
        {});
    EXPECT_EQ(lines, "one\ntwo\na\rb\n");

    test_trees::HostTree tree;
    test_files::write_host_file(tree.host("A.TXT"), "hello\n");
    test_files::write_host_file(tree.host("LIST.MRK"), "A.TXT\r\n");
    const test_pty::Environment env{{"XDG_STATE_HOME", tree.host("state")}};
    const std::string root = tree.root();
    const std::string pager = written_to_a_file(
        [&root] {
            return chdir(root.c_str()) == 0 ? test_pty::run_program(GOBY_EXECUTABLE, {"?"}) : 99;
        },
        env);
    EXPECT_GT(std::count(pager.begin(), pager.end(), '\n'), 300);
    EXPECT_EQ(pager.find('\r'), npos);

    // A command-line run into a pipe: the archiver's lines and GOBY's alike.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    PtySession run(
        [&root, &pipe_ends] {
            dup2(pipe_ends[1], STDOUT_FILENO);
            close(pipe_ends[0]);
            if (chdir(root.c_str()) != 0) return 99;
            return test_pty::run_program(GOBY_EXECUTABLE, {"1", "LIST", "OUT.ZIP"});
        },
        env);
    close(pipe_ends[1]);
    std::string piped;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        piped.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    EXPECT_EQ(run.wait_for_exit(), 0) << run.output();
    EXPECT_NE(piped.find("adding: A.TXT"), npos) << piped;
    EXPECT_NE(piped.find("\nGOBY Ver. 2.02--Menu Front End for PKZIP\n"), npos) << piped;
    EXPECT_EQ(piped.find('\r'), npos) << piped;
}

TEST(TerminalColours, EveryPairIsOneTheTerminalHolds) {
    std::set<short> eight;
    for (short background = 0; background < 8; ++background) {
        for (short foreground = 0; foreground < 8; ++foreground) {
            const ColourPair pair = terminal_colour_pair(foreground, background, false);
            EXPECT_GE(pair.number, 1);
            EXPECT_LE(pair.number, 63) << foreground << " on " << background;
            EXPECT_EQ(pair.background, background);
            eight.insert(pair.number);
        }
    }
    EXPECT_EQ(eight.size(), 63u);  // only grey on grey shares (with black on grey)
    EXPECT_EQ(terminal_colour_pair(7, 7, false).number, terminal_colour_pair(0, 7, false).number);
    std::set<short> sixteen;
    for (short background = 0; background < 8; ++background) {
        for (short foreground = 0; foreground < 16; ++foreground) {
            const ColourPair pair = terminal_colour_pair(foreground, background, true);
            EXPECT_EQ(pair.foreground, foreground);
            sixteen.insert(pair.number);
        }
    }
    EXPECT_EQ(sixteen.size(), 128u);
    EXPECT_EQ(*sixteen.begin(), 1);
    EXPECT_EQ(*sixteen.rbegin(), 128);
}

TEST(TooSmallNotice, FitsAnyWidthWithNothingLost) {
    EXPECT_EQ(too_small_notice(80),
              (std::vector<std::string>{"GOBY needs a terminal of at least 80 x 25.",
                                        "Please make this one larger."}));
    EXPECT_EQ(too_small_notice(20),
              (std::vector<std::string>{"GOBY needs a", "terminal of at least", "80 x 25.",
                                        "Please make this one", "larger."}));
    for (int width = 1; width <= 45; ++width) {
        std::string words;
        for (const std::string& line : too_small_notice(width)) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
            words += line;
        }
        EXPECT_EQ(words.find("80x25."), npos) << "80 x 25. lost its blanks at width " << width;
        std::erase(words, ' ');
        EXPECT_EQ(words, "GOBYneedsaterminalofatleast80x25.Pleasemakethisonelarger.") << width;
    }
}

}  // namespace
}  // namespace goby
