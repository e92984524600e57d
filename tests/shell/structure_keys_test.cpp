#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

struct KeyRun {
    explicit KeyRun(const std::vector<KeyPress>& keys) {
        for (const KeyPress& k : keys) machine.push_key(k);
        EXPECT_THROW(start_up(goby), KeysExhausted);
    }
    std::string row(int r) const { return machine.row_text(r); }

    HeadlessMachine machine;
    Goby goby{machine};
};

TEST(StructureKeys, EachKeyReachesItsCommand) {
    const KeyRun off({alt_f(4), f(4)});
    EXPECT_FALSE(off.goby.structures.structures_on);
    EXPECT_EQ(off.row(6).substr(1, 10), "New Path: ");

    const KeyRun browser({f(4)});
    EXPECT_EQ(browser.row(3).substr(21, 3), "C:\\");

    const KeyRun new_one({ctrl_f(4)});
    EXPECT_EQ(new_one.row(6).substr(1, 25), "Current disk structure=C:");

    const KeyRun remove({ctrl_f(5)});
    EXPECT_EQ(remove.row(6).substr(1, 33), "Remove which directory structure?");

    const KeyRun select({ctrl_f(6)});
    EXPECT_EQ(select.row(6).substr(1, 35), "Which structure do you want active?");
    EXPECT_EQ(select.row(11).substr(48, 3), "C:\\");

    const KeyRun digit({alt_digit(2), alt_digit(1)});
    EXPECT_EQ(digit.goby.structures.active_structure, 1);
    EXPECT_EQ(digit.machine.tones().back(), (Tone{1550, 15, 0}));
    EXPECT_EQ(digit.goby.screen.last_key, 0);

    // xterm's 8-bit Alt-2, Alt-1 and Alt-0, as UTF-8 and as bare bytes, outside tmux's reach.
    const KeyRun eight_bit_digit(decode_keys("\xc2\xb2\xb1\xc2\xb0"));
    EXPECT_EQ(eight_bit_digit.goby.structures.active_structure, 1);
    const std::vector<Tone>& tones = eight_bit_digit.machine.tones();
    EXPECT_EQ(std::count(tones.begin(), tones.end(), Tone{1550, 15, 0}), 3);

    // Alt-F4 from the F1 list: page 2, line 4.
    const KeyRun listed({f(1), pgdn, down, down, down, enter});
    EXPECT_FALSE(listed.goby.structures.structures_on);
}

// Esc typed ahead of Ctrl-F4's scan of a large drive stops the scan and goes no
// further: no exit question, where a typed-ahead "y" would end GOBY.
TEST(StructureKeys, EscDuringCtrlF4sScanStopsItAndAsksNothing) {
    test_trees::HostTree c_tree, d_tree;
    for (int i = 0; i < 300; ++i) d_tree.dir("T" + std::to_string(i));
    Dos dos(DosSetup{{{'C', c_tree.root()}, {'D', d_tree.root()}}, c_tree.root(), {}, {}});
    HeadlessMachine machine{dos};
    Goby goby{machine};
    machine.push_keys({ctrl_f(4), ch('d'), enter, esc});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_EQ(goby.structures.active_structure, 2);
    EXPECT_LT(active(goby.structures).directories.size(), 300u);
    EXPECT_EQ(machine.row_text(11).find("Do you wish to exit?"), std::string::npos);
}

}  // namespace
}  // namespace goby
