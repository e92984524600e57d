#include "shell/settings_command.h"

#include <gtest/gtest.h>

#include "platform/headless_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// The main screen as the program shows it before any key.
VideoMemory main_screen() {
    HeadlessMachine fresh;
    Goby goby{fresh};
    EXPECT_THROW(start_up(goby), KeysExhausted);
    return fresh.video();
}

TEST(SettingsCommand, F3ShowsTheMenuAndEscBringsTheMainScreenBack) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({f(3)});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_NE(machine.row_text(2).find("Current ZIP settings:"), std::string::npos);

    HeadlessMachine again;
    Goby back{again};
    again.push_keys({f(3), f(10), down, enter, esc});
    EXPECT_THROW(start_up(back), KeysExhausted);
    EXPECT_TRUE(back.settings.option(2));
    EXPECT_EQ(again.video(), main_screen());
    EXPECT_EQ(back.screen.last_key, 0);
}

TEST(SettingsCommand, ArchiveNameSetInTheMenuShowsOnTheMainScreen) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({alt_f(3), ch('4'), f(3), enter});
    for (const KeyPress& key : typed("old.zoo")) machine.push_key(key);
    machine.push_keys({enter, esc});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_EQ(goby.settings.archive_name, "OLD.ZOO");
    EXPECT_EQ(machine.row_text(5).find("Make/Update ZOO file: OLD.ZOO"), 25u);
    EXPECT_NE(machine.row_text(2).find("<F3>   Zip settings"), std::string::npos);
}

TEST(SettingsCommand, F3ChosenFromTheFunctionKeyListOpensTheMenu) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({f(1), down, down, enter});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_NE(machine.row_text(2).find("Current ZIP settings:"), std::string::npos);
}

}  // namespace
}  // namespace goby
