#include "screen/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/headless_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

constexpr std::string_view prompt = "Config. file: Default=";
constexpr int value_column = 2 + static_cast<int>(prompt.size());

// A screen with the message box open, the prompt and its value written after it.
struct PromptScreen {
    PromptScreen() : screen(machine) {
        init_screen(screen);
        machine.set_text_mode();
    }

    bool edit(std::string& text, const std::vector<KeyPress>& keys, bool masked = false) {
        for (const KeyPress& key : keys) machine.push_key(key);
        open_message_box(screen);
        write_text(screen, prompt);
        write_text(screen, masked ? std::string(text.size(), '*') : text);
        return line_edit(screen, text, masked);
    }

    // The cells from where the value began.
    std::string shown(std::size_t width = 20) const {
        return machine.row_text(6).substr(value_column - 1, width);
    }

    HeadlessMachine machine;
    Screen screen;
};

std::string padded(std::string text, std::size_t width = 20) {
    text.resize(width, ' ');
    return text;
}

TEST(LineEdit, Cases) {
    const KeyPress keypad_1{79, '1'};  // End with Num Lock on
    struct Case {
        const char* name;
        std::string text;
        std::vector<KeyPress> keys;
        bool result;
        std::string text_after;
        int last_key;
        std::string on_screen;
    };
    const std::vector<Case> cases = {
        {"typing replaces the shown value", "MY.CFG", {ch('A'), enter}, true, "A", 28, "A"},
        {"backspace edits the shown value",
         "MY.CFG",
         {backspace, enter},
         true,
         "MY.CF",
         28,
         "MY.CF"},
        {"enter on an untouched line gives empty", "MY.CFG", {enter}, false, "", 28, "MY.CFG"},
        {"esc keeps the text", "MY.CFG", {ch('Z'), esc}, false, "MY.CFG", 1, "Z"},
        {"a cursor-pad key cancels", "X", {ch('A'), ch('B'), ch('C'), up}, false, "X", 72, "ABC"},
        {"a keypad digit is written, then cancels", "MY.CFG", {keypad_1}, false, "MY.CFG", 79, "1"},
        {"other keys are ignored",
         "",
         {f(2), alt_f(3), ch('a'), ctrl_f(1), enter},
         true,
         "a",
         28,
         "a"},
        {"an 8-bit Alt-digit is its character here, which is not typed",
         "",
         {ch('a'), {120, 0xF1}, {129, 0xF8}, {122, 0}, ch('b'), enter},
         true,
         "ab",
         28,
         "ab"},
        {"backspace after typing",
         "",
         {ch('A'), ch('B'), backspace, ch('C'), enter},
         true,
         "AC",
         28,
         "AC"},
        {"typing after backspace keeps the edited value",
         "MY.CFG",
         {backspace, backspace, backspace, ch('Z'), enter},
         true,
         "MY.Z",
         28,
         "MY.Z"},
        {"no upper-casing", "", {ch('x'), ch('.'), ch('y'), enter}, true, "x.y", 28, "x.y"},
        {"backspace down to empty", "AB", {backspace, backspace, enter}, false, "", 28, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptScreen p;
        std::string text = c.text;
        EXPECT_EQ(p.edit(text, c.keys), c.result);
        EXPECT_EQ(text, c.text_after);
        EXPECT_EQ(p.screen.last_key, c.last_key);
        EXPECT_EQ(p.shown(), padded(c.on_screen));
        EXPECT_TRUE(p.machine.tones().empty());
    }
}

TEST(LineEdit, BackspaceOnAnEmptyLineBeepsAndChangesNothing) {
    PromptScreen p;
    std::string text = "A";
    EXPECT_TRUE(p.edit(text, {backspace, backspace, ch('B'), enter}));
    EXPECT_EQ(text, "B");
    EXPECT_EQ(p.machine.tones(), (std::vector<Tone>{{500, 15, 0}}));
    EXPECT_EQ(p.shown(), padded("B"));
    // The frame and the prompt are untouched.
    EXPECT_EQ(p.machine.char_at(value_column - 1, 6), '=');
}

TEST(LineEdit, LineStopsAt255Characters) {
    PromptScreen p;
    std::string text;
    std::vector<KeyPress> keys(300, ch('k'));
    keys.push_back(enter);
    EXPECT_TRUE(p.edit(text, keys));
    EXPECT_EQ(text, std::string(255, 'k'));
}

TEST(LineEdit, ALongLineStaysInsideTheBoxWithItsEndInView) {
    PromptScreen p;
    std::string text(50, 'v');  // shown from column 24 to 73
    std::vector<KeyPress> keys{backspace};
    keys.insert(keys.end(), 10, ch('w'));
    keys.push_back(enter);
    EXPECT_TRUE(p.edit(text, keys));
    EXPECT_EQ(text, std::string(49, 'v') + std::string(10, 'w'));
    // Columns 24..78: "..." and the line's last 52 characters; the frame and row 7 stay.
    EXPECT_EQ(p.machine.row_text(6).substr(23, 56),
              "..." + std::string(42, 'v') + std::string(10, 'w') + "\xBA");
    EXPECT_EQ(p.machine.row_text(7), "\xC8" + std::string(77, '\xCD') + "\xBC ");
    EXPECT_EQ(p.machine.cursor_column(), 79);

    // Rubbing out brings the whole line back once it fits, with nothing left behind it.
    std::string shorter(50, 'v');
    keys = {backspace};
    keys.insert(keys.end(), 10, ch('w'));
    keys.insert(keys.end(), 6, backspace);
    keys.push_back(enter);
    EXPECT_TRUE(p.edit(shorter, keys));
    EXPECT_EQ(shorter, std::string(49, 'v') + "wwww");
    EXPECT_EQ(p.machine.row_text(6).substr(23, 56), std::string(49, 'v') + "wwww" + "  \xBA");
}

TEST(LineEdit, MaskedShowsAsterisksOnly) {
    PromptScreen p;
    std::string text = "OLD";
    EXPECT_TRUE(p.edit(text, {backspace, ch('x'), ch('y'), enter}, true));
    EXPECT_EQ(text, "OLxy");
    EXPECT_EQ(p.shown(), padded("****"));
}

TEST(MessageBox, PromptRestoresTheScreenAndParksTheCursor) {
    PromptScreen p;
    write_at(p.screen, 1, 6, "under the box");
    const VideoMemory before = p.machine.video();
    p.machine.push_keys({ch('N'), enter});
    std::string text = "OLD.CFG";
    EXPECT_TRUE(prompt_input(p.screen, "Name: ", text));
    EXPECT_EQ(text, "N");
    EXPECT_EQ(p.machine.video(), before);
    EXPECT_EQ(p.machine.cursor_column(), 79);
    EXPECT_EQ(p.machine.cursor_row(), 25);
}

TEST(MessageBox, FrameAndMessageHeldByTheTone) {
    PromptScreen p;
    open_message_box(p.screen);
    EXPECT_EQ(p.machine.cursor_column(), 2);
    EXPECT_EQ(p.machine.cursor_row(), 6);
    EXPECT_EQ(p.machine.char_at(1, 5), 0xC9);
    EXPECT_EQ(p.machine.char_at(79, 7), 0xBC);
    EXPECT_EQ(p.machine.attr_at(1, 5), colour_red);
    EXPECT_EQ(p.machine.row_text(6).substr(1, 77), std::string(77, ' '));
    restore_screen(p.screen, 2);

    const VideoMemory before = p.machine.video();
    show_message(p.screen, "Mark list is full", 300, 50, 2000);
    EXPECT_EQ(p.machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
    EXPECT_EQ(p.machine.video(), before);
}

TEST(MessageBox, NamesThatDoNotFitOrHoldABlankAreRefused) {
    struct Case {
        const char* name;
        std::size_t capacity;
        const char* message;  // empty when the name is accepted
    };
    const Case cases[] = {
        {"BACKUP.ZIP", 10, ""},
        {"", 10, ""},
        {"BACKUP.ZIP", 9, "Name too long: BACKUP.ZIP"},
        {"MY FILE.ZIP", 30, "Blank in name: MY FILE.ZIP"},
    };
    for (const Case& c : cases) {
        PromptScreen p;
        const VideoMemory before = p.machine.video();
        const bool accepted = name_accepted(p.screen, c.name, c.capacity);
        EXPECT_EQ(accepted, std::string(c.message).empty()) << c.name;
        EXPECT_EQ(p.machine.video(), before);
        if (accepted) {
            EXPECT_TRUE(p.machine.tones().empty());
            continue;
        }
        EXPECT_EQ(p.machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
        ASSERT_FALSE(p.machine.held_screens().empty());
        EXPECT_EQ(row_text_of(p.machine.held_screens().back(), 6).find(c.message), 1u) << c.name;
    }
}

TEST(MessageBox, ALongMessageKeepsItsStartAndEndInsideTheFrame) {
    PromptScreen p;
    const std::string name = "C:\\" + std::string(60, 'D') + "\\LAST.ZIP";
    name_accepted(p.screen, name, 30);
    ASSERT_FALSE(p.machine.held_screens().empty());
    const VideoMemory& held = p.machine.held_screens().back();
    const std::string message = "Name too long: " + name;
    EXPECT_EQ(
        row_text_of(held, 6).substr(0, 80),
        "\xBA" + message.substr(0, 20) + "..." + message.substr(message.size() - 54) + "\xBA ");
    EXPECT_EQ(row_text_of(held, 7).substr(0, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");
    EXPECT_EQ(fitted_message("Cannot open A.MRK"), "Cannot open A.MRK");
}

}  // namespace
}  // namespace goby
