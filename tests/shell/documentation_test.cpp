/*
 * Checks what GOBY does when started with "?": it looks for a documentation file, pages it on the
 * console and ends with the banner, or asks whether to go on to the menus when there is none. Keys
 * are queued on the headless machine before start_up runs. If start_up wants a key when the queue
 * is empty, KeysExhausted is thrown, and the tests use this to read the console in the middle of a
 * wait. A return value of 0 means the program ended by itself. One test calls find_documentation
 * directly to check the search order.
 */
#include "shell/documentation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/scratch_session.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// Must stay above banner_lines, which copies it while the globals of this file are initialised in
// order of definition.
const std::string banner = "GOBY Ver. 2.02--Menu Front End for PKZIP";

// GOBY started with the single parameter "?" over a temporary C:.
struct DocSession : ScratchSession {
    explicit DocSession(std::vector<std::string> environment = {})
        : ScratchSession({"?"}, std::move(environment)) {}

    // A text file of count lines "line 1" .. "line <count>" at a host path below C:.
    void write_doc(const std::string& relative, int count) {
        const std::filesystem::path path = scratch.root() + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (int i = 1; i <= count; ++i) out << "line " << i << "\r\n";
    }

    std::vector<std::string> lines() const { return machine.console_lines(); }
};

// Both ends are included: doc_lines(45, 50) gives six lines. A from above to gives an empty list.
std::vector<std::string> doc_lines(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

// Joins expected screens. The left side is taken by value, so the shared constants such as
// banner_lines are not changed by the insert.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> wait_lines = {"", "Press any key to continue..."};
const std::vector<std::string> banner_lines = {"", banner};

TEST(Documentation, FiftyLinesArePagedAsTwentyTwoTwentyTwoAndSix) {
    struct Case {
        int keys;  // keys pressed before the console is read
        std::vector<std::string> console;
        int clears;
    };
    // Each page clears the console first, so just the current page is expected and the count rises
    // by one: start-up's clear plus three pages gives 4. A full page is 22 lines and the two wait
    // lines, 24 in all.
    const std::vector<Case> cases = {
        {0, doc_lines(1, 22) + wait_lines, 2},  // start-up's clear and the pager's
        {1, doc_lines(23, 44) + wait_lines, 3},
        {2, doc_lines(45, 50) + banner_lines, 4},
    };
    for (const Case& c : cases) {
        DocSession s;
        s.write_doc("GOBY.DOC", 50);
        for (int k = 0; k < c.keys; ++k) s.machine.push_key(ch('x'));
        // With no key or one key the pager is still waiting when the queue runs dry. The exception
        // leaves that page on the console, where it can be compared.
        if (c.keys < 2) {
            EXPECT_THROW(start_up(s.goby), KeysExhausted);
        } else {
            EXPECT_EQ(start_up(s.goby), 0);  // no key after the last page
        }
        EXPECT_EQ(s.lines(), c.console) << "after " << c.keys << " keys";
        EXPECT_EQ(s.machine.console_clears(), c.clears);
        EXPECT_TRUE(s.machine.in_console_mode());
    }
}

TEST(Documentation, EscAtAPageStopsThePaging) {
    DocSession s;
    s.write_doc("GOBY.DOC", 50);
    s.machine.push_key(esc);
    EXPECT_EQ(start_up(s.goby), 0);
    // The first page and its prompt are gone from the console, and the banner is still written, as
    // at a normal end.
    EXPECT_EQ(s.lines(), banner_lines);
    // The key that ended the wait stays readable in pause_key.
    EXPECT_EQ(s.goby.archiver.pause_key, esc.scan);
}

TEST(Documentation, NotFoundEnterStartsTheMenusAndEscEnds) {
    const std::vector<std::string> not_found = {"", "File GOBY*.doc not found.",
                                                "Press <RETURN> for GOBY menus"};
    // Down and a letter count as a refusal just like Esc: start_up returns 0 after the banner.
    for (const KeyPress key : {esc, ch('x'), down}) {  // only Enter starts the menus
        DocSession ends;
        ends.machine.push_key(key);
        EXPECT_EQ(start_up(ends.goby), 0) << int{key.scan};
        EXPECT_EQ(ends.lines(), not_found + banner_lines) << int{key.scan};
    }

    DocSession menus;
    menus.machine.push_key(enter);
    // The exception here is the sign of success: Enter led past the question into the menus, which
    // then wanted another key.
    EXPECT_THROW(start_up(menus.goby), KeysExhausted);  // the main loop waits
    EXPECT_FALSE(menus.machine.in_console_mode());
    EXPECT_NE(menus.machine.row_text(2).find("<F1>  Help Menu"), std::string::npos);
    EXPECT_TRUE(menus.goby.settings_state.config_file_name.empty());  // no file read
    EXPECT_EQ(menus.goby.settings.archiver_program, "C:\\UTILS\\PKZ*.EXE");
}

TEST(Documentation, FoundInCurrentPathThenAlongPathThenInTheDataDirectory) {
    struct Case {
        std::vector<std::string> files;
        std::string found;
    };
    // Each case takes away the winner of the one before, so the next place in the search order has
    // to answer. GOBYX.DOC shows that the name may go on after GOBY, OTHER.DOC that it must start
    // with it. With no match the result is an empty string.
    const std::vector<Case> cases = {
        {{"GOBY.DOC", "DOCS/GOBYX.DOC", "SHARE/GOBY.DOC"}, "C:\\GOBY.DOC"},
        {{"DOCS/GOBYX.DOC", "SHARE/GOBY.DOC"}, "C:\\DOCS\\GOBYX.DOC"},
        {{"SHARE/GOBY.DOC", "OTHER.DOC"}, "C:\\SHARE\\GOBY.DOC"},
        {{"GOBY.TXT", "SHARE/README"}, ""},
    };
    for (const Case& c : cases) {
        ScratchDos scratch;
        // An ofstream does not create directories, so both must exist before the files are
        // written.
        std::filesystem::create_directories(scratch.root() + "/DOCS");
        std::filesystem::create_directories(scratch.root() + "/SHARE");
        for (const std::string& file : c.files) std::ofstream(scratch.root() + "/" + file) << "x";
        // PATH holds a host path, yet the expected result is a DOS one. The directory lies under
        // both drives, as Z: is the host's root, and the name on C: is expected.
        Dos dos(DosSetup{
            {{'C', scratch.root()}, {'Z', "/"}}, "", {}, {"PATH=" + scratch.root() + "/DOCS"}});
        dos.set_data_directory(scratch.root() + "/SHARE");
        EXPECT_EQ(find_documentation(dos, "C:\\"), c.found) << c.files.front();
    }
}

TEST(Documentation, WithoutATerminalTheWholeFileIsWrittenAndNothingWaits) {
    DocSession s;
    // Without a terminal there are no pages, prompts or clears, so 50 lines come out in one run
    // and no key needs to be queued.
    s.machine.set_terminal(false);
    s.write_doc("GOBY.DOC", 50);
    EXPECT_EQ(start_up(s.goby), 0);
    EXPECT_EQ(s.lines(), doc_lines(1, 50) + banner_lines);
    EXPECT_EQ(s.machine.console_clears(), 0);

    DocSession none;  // the end of the input answers the question
    none.machine.set_terminal(false);
    EXPECT_EQ(start_up(none.goby), 0);
    // Just the last line is compared: the banner shows that the unanswered question led to the
    // normal end.
    EXPECT_EQ(none.lines().back(), banner);
}

// A line longer than a list line is still text: its start is shown and the rest follows.
TEST(Documentation, ALongLineShowsItsStartAndThePagingGoesOn) {
    DocSession s;
    s.machine.set_terminal(false);
    std::ofstream(s.host("GOBY.DOC"), std::ios::binary)
        << "line 1\r\n"
        << std::string(300, '=') << "\r\nline 2\r\n";
    EXPECT_EQ(start_up(s.goby), 0);
    // Of the 300 characters the first 267 are expected and the other 33 are not shown. The text
    // after the long line must still start on a line of its own.
    const std::vector<std::string> shown = {"line 1", std::string(267, '='), "line 2"};
    EXPECT_EQ(s.lines(), shown + banner_lines);
}

}  // namespace
}  // namespace goby
