#include "structures/structure_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Paths = std::vector<std::string>;
using test_trees::HostTree;

// Drives C: and D: over small host trees; the slots are filled by hand, each with a
// list that shows whether it was scanned again.
struct Bench {
    Bench()
        : dos(DosSetup{{{'C', c_tree.root()}, {'D', d_tree.root()}}, c_tree.root(), {}, {}}),
          machine(dos),
          screen(machine) {
        c_tree.dir("WORK");
        d_tree.dir("DATA/OLD");
        init_screen(screen);
        machine.set_text_mode();
    }

    void hold(int slot, char drive) {
        state.active_structure = slot;
        clear_structure(active(state), drive);
        active(state).directories = {std::string(1, drive) + ":\\", "held"};
        mark_slot(state, slot, true);
    }

    void keys(const std::vector<KeyPress>& ks) {
        for (const KeyPress& k : ks) machine.push_key(k);
    }

    bool in_use(int slot) const { return state.slot_in_use[static_cast<std::size_t>(slot - 1)]; }
    const Paths& paths(int slot) const { return structure_in_slot(state, slot).directories; }

    HostTree c_tree, d_tree;
    Dos dos;
    HeadlessMachine machine;
    Screen screen;
    StructureState state;

    void hold_five(int active_slot) {
        for (const auto& [slot, drive] :
             {std::pair{1, 'E'}, {2, 'F'}, {3, 'G'}, {4, 'H'}, {5, 'I'}})
            hold(slot, drive);
        state.active_structure = active_slot;
    }
};

struct Commands : testing::Test, Bench {};

// Where text stood on the row of a screen held by a pause or shown at once; npos if never.
std::size_t held_at(const HeadlessMachine& machine, int row, std::string_view text) {
    for (const VideoMemory& v : machine.held_screens()) {
        const std::size_t at = row_text_of(v, row).find(text);
        if (at != std::string::npos) return at;
    }
    return std::string::npos;
}

TEST_F(Commands, NewStructureOfADriveAlreadyHeldOnlySelectsItsSlot) {
    hold(1, 'D');
    hold(3, 'C');
    state.active_structure = 1;
    keys({ch('c'), enter});
    EXPECT_EQ(new_structure(screen, state), 3);
    EXPECT_EQ(state.active_structure, 3);
    EXPECT_EQ(paths(3), (Paths{"C:\\", "held"}));
    EXPECT_FALSE(in_use(2));
    EXPECT_EQ(screen.last_key, 0);

    // Slot 1 is looked at too.
    keys({ch('d'), enter});
    EXPECT_EQ(new_structure(screen, state), 1);
    EXPECT_EQ(paths(1), (Paths{"D:\\", "held"}));
    EXPECT_FALSE(in_use(2));
}

TEST_F(Commands, NewStructureAsksWithTheActiveDriveAndScansIntoAFreeSlot) {
    hold(1, 'C');
    keys({});
    EXPECT_THROW(new_structure(screen, state), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).substr(1, 25), "Current disk structure=C:");

    keys({ch('d'), enter});
    restore_screen(screen, 2);
    EXPECT_EQ(new_structure(screen, state), 2);
    EXPECT_TRUE(in_use(2));
    EXPECT_EQ(paths(2), (Paths{"D:\\", "D:\\DATA\\", "D:\\DATA\\OLD\\"}));
    EXPECT_EQ(structure_in_slot(state, 2).drive_letter, 'D');
    EXPECT_EQ(machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "), 16u);
    // The notice stood on the status line, blinking, while the drive was scanned.
    EXPECT_EQ(held_at(machine, 3, "Obtaining directory structure"), 25u);
    EXPECT_EQ(machine.held_screens().front()[(2 * 80 + 25) * 2 + 1], attr_normal | attr_blink);
}

TEST_F(Commands, NewStructureLeavesEverythingForEscEnterOrADriveNotThere) {
    hold(1, 'C');
    for (const std::vector<KeyPress>& answer : {std::vector<KeyPress>{esc},
                                                {enter},
                                                {ch('q'), enter},
                                                {ch('1'), enter},
                                                {ch('@'), enter}}) {
        keys(answer);
        EXPECT_EQ(new_structure(screen, state), 1);
        EXPECT_FALSE(in_use(2));
    }
    EXPECT_TRUE(machine.tones().empty());
}

TEST_F(Commands, WithFiveSlotsInUseTheChosenSlotIsReplaced) {
    hold_five(4);
    keys({ch('d'), enter});
    EXPECT_THROW(new_structure(screen, state), KeysExhausted);
    EXPECT_EQ(machine.row_text(6).substr(1, 38), "5 structures already active...Replace?");
    EXPECT_EQ(machine.char_at(45, 10), 0xC9);
    EXPECT_EQ(machine.attr_at(45, 10), 2);  // green
    EXPECT_EQ(machine.row_text(11).substr(44, 11), "\xBA   E:\\   \xBA");
    EXPECT_EQ(machine.row_text(15).substr(48, 3), "I:\\");
    EXPECT_EQ(machine.attr_at(46, 11), 0x1E);
    EXPECT_EQ(machine.attr_at(54, 11), 0x1E);
    EXPECT_EQ(machine.attr_at(55, 11), 2);

    Bench again;
    again.hold_five(4);
    again.keys({ch('d'), enter, down, enter});
    EXPECT_EQ(new_structure(again.screen, again.state), 2);
    EXPECT_EQ(again.paths(2), (Paths{"D:\\", "D:\\DATA\\", "D:\\DATA\\OLD\\"}));
    EXPECT_EQ(again.paths(4), (Paths{"H:\\", "held"}));
    EXPECT_TRUE(again.in_use(2));

    // Esc at the question gives up the active structure.
    Bench esc_case;
    esc_case.hold_five(4);
    esc_case.keys({ch('d'), enter, down, esc});
    EXPECT_EQ(new_structure(esc_case.screen, esc_case.state), 4);
    EXPECT_EQ(esc_case.paths(4), (Paths{"D:\\", "D:\\DATA\\", "D:\\DATA\\OLD\\"}));
}

// Esc waiting when the scan starts: it ends the scan with what was found, and is used
// up; keys typed beside it stay queued.
TEST_F(Commands, EscEndsTheScansOfCtrlF4AndAltF4WithWhatWasFound) {
    for (int i = 0; i < 300; ++i) {
        c_tree.dir("T" + std::to_string(i));
        d_tree.dir("T" + std::to_string(i));
    }
    hold(1, 'E');
    keys({ch('d'), enter, ch('x'), esc, ch('y')});
    EXPECT_EQ(new_structure(screen, state), 2);
    EXPECT_EQ(paths(2).size(), 1u);
    EXPECT_EQ(machine.read_key(), ch('x'));
    EXPECT_EQ(machine.read_key(), ch('y'));
    EXPECT_EQ(machine.keys_left(), 0u);

    state.structures_on = false;
    state.active_structure = 3;
    keys({esc});
    EXPECT_TRUE(toggle_structures(screen, state));
    EXPECT_EQ(paths(3).size(), 1u);
    EXPECT_EQ(machine.keys_left(), 0u);
}

TEST_F(Commands, RemoveNeverTakesSlotOneAndMovesTheActiveSlotToOne) {
    hold(1, 'C');
    hold(4, 'D');
    keys({enter});
    remove_structure(screen, state);
    EXPECT_TRUE(in_use(1));
    EXPECT_TRUE(in_use(4));
    EXPECT_EQ(state.active_structure, 4);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1500, 15, 0}}));

    keys({down, down, down, enter});
    remove_structure(screen, state);
    EXPECT_FALSE(in_use(4));
    EXPECT_TRUE(paths(4).empty());
    EXPECT_EQ(state.active_structure, 1);

    // Esc removes the active structure unless it is slot 1.
    hold(3, 'D');
    keys({esc});
    remove_structure(screen, state);
    EXPECT_FALSE(in_use(3));
    EXPECT_EQ(state.active_structure, 1);
    keys({esc});
    remove_structure(screen, state);
    EXPECT_TRUE(in_use(1));
}

TEST_F(Commands, SelectKeepsTheActiveSlotForAnEmptyLine) {
    hold(1, 'C');
    hold(2, 'D');
    keys({down, down, down, down, enter});
    EXPECT_EQ(select_structure(screen, state), 2);
    keys({enter});
    EXPECT_EQ(select_structure(screen, state), 1);
    keys({down, down, down, down, down, down, up, up, up, enter});  // the bar stops at line 5
    EXPECT_EQ(select_structure(screen, state), 2);
    EXPECT_EQ(machine.row_text(6).find("Which structure do you want active?"), std::string::npos)
        << "the message box is taken away";
    EXPECT_EQ(machine.tones(), (std::vector<Tone>(3, Tone{1500, 15, 0})));  // one per question
}

TEST_F(Commands, ToggleScansAnEmptyActiveSlotOnceThenOnlySwitches) {
    state.structures_on = false;
    EXPECT_TRUE(toggle_structures(screen, state));
    EXPECT_TRUE(in_use(1));
    EXPECT_EQ(paths(1), (Paths{"C:\\", "C:\\WORK\\"}));
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{500, 25, 0}, {750, 25, 750}}));

    state.structures_on = true;
    EXPECT_FALSE(toggle_structures(screen, state));
    EXPECT_EQ(paths(1), (Paths{"C:\\", "C:\\WORK\\"}));
    EXPECT_EQ(held_at(machine, 3, "Directory structure inactive."), 25u);
    EXPECT_TRUE(in_use(1));

    EXPECT_TRUE(toggle_structures(screen, state));
    EXPECT_EQ(held_at(machine, 3, "Directory structure active."), 26u);
    EXPECT_EQ(machine.tones().size(), 4u);
    EXPECT_EQ(machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "), 16u);

    // The structure is listed in the slot menu.
    keys({});
    EXPECT_THROW(select_structure(screen, state), KeysExhausted);
    EXPECT_EQ(machine.row_text(11).substr(48, 3), "C:\\");
}

TEST_F(Commands, AltDigitsSelectSlotsInUseAndOnlyBeepOtherwise) {
    hold(1, 'C');
    hold(3, 'D');
    state.active_structure = 1;
    EXPECT_EQ(select_structure_by_key(screen, state, 119 + 3), 3);
    EXPECT_EQ(select_structure_by_key(screen, state, 119 + 2), 1);
    for (int key = 119 + 6; key <= 129; ++key)
        EXPECT_EQ(select_structure_by_key(screen, state, key), 1);
    EXPECT_EQ(machine.tones(), std::vector<Tone>(7, Tone{1550, 15, 0}));
}

}  // namespace
}  // namespace goby
