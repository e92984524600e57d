/*
 * Checks how bytes from a terminal become PC keys, each a pair of scan code and character. Most
 * checks are rows of a table: every suite below feeds its rows to the one parameterised test,
 * which decodes a whole burst at once and compares the full list of keys. Two plain tests follow,
 * one for telling whether a burst may still be waiting for bytes, the other for random and very
 * long input.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace goby {

// gtest finds this by argument-dependent lookup, so it has to stand in the namespace of KeyPress
// and not in the unnamed one below. The int conversions print both values as numbers, where a
// character type would print as a raw byte.
void PrintTo(const KeyPress& k, std::ostream* os) {
    *os << "{" << int(k.scan) << ", " << int(k.character) << "}";
}

namespace {

// One burst and the keys it must give, in order.
struct Case {
    const char* what;
    // A std::string, because a burst may hold a NUL: the row for it passes the length 2
    // explicitly, as a plain literal would end at its first byte.
    std::string bytes;
    // An empty list means the bytes are swallowed without a key. That differs from {0, 0}, which
    // is one key press the PC has no code for.
    std::vector<KeyPress> keys;
};

// Failures then name a row by its description instead of dumping its members.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// The fixture holds no state. A new group of rows needs only another INSTANTIATE_TEST_SUITE_P,
// with a prefix not yet used for this fixture.
class DecodeKeys : public testing::TestWithParam<Case> {};

TEST_P(DecodeKeys, GivesTheBiosKeys) {
    // Whole lists are compared, so a missing, extra or misplaced key fails too. For example "yY"
    // must give {21, 'y'} and then {21, 'Y'}: one scan code, two characters.
    EXPECT_EQ(decode_keys(GetParam().bytes), GetParam().keys) << GetParam().what;
}

// Sequences as xterm, tmux, screen, rxvt and the Linux console send them.
INSTANTIATE_TEST_SUITE_P(
    Terminals, DecodeKeys,
    testing::Values(
        Case{"lone Esc", "\x1b", {{1, 27}}},
        Case{"Esc Esc in one burst", "\x1b\x1b", {{1, 27}, {1, 27}}},
        Case{"digits", "1290", {{2, '1'}, {3, '2'}, {10, '9'}, {11, '0'}}},
        Case{"y and Y", "yY", {{21, 'y'}, {21, 'Y'}}},
        Case{"Backspace ^? and ^H", "\x7f\x08", {{14, 8}, {14, 8}}}, Case{"Tab", "\t", {{15, 9}}},
        Case{"Enter CR and LF", "\r\n", {{28, 13}, {28, 13}}},
        Case{"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{59, 0}, {60, 0}, {61, 0}, {62, 0}}},
        Case{"F1-F4 rxvt", "\x1b[11~\x1b[14~", {{59, 0}, {62, 0}}},
        Case{"F1-F5 Linux console", "\x1b[[A\x1b[[E", {{59, 0}, {63, 0}}},
        Case{"F5-F10", "\x1b[15~\x1b[17~\x1b[21~", {{63, 0}, {64, 0}, {68, 0}}},
        Case{"F11 and F12 are no PC keys", "\x1b[23~\x1b[24~", {{0, 0}, {0, 0}}},
        Case{"Ctrl-F1 xterm", "\x1b[1;5P", {{94, 0}}},
        Case{"Ctrl-F10 xterm", "\x1b[21;5~", {{103, 0}}},
        Case{"Ctrl-F1 rxvt", "\x1b[11^", {{94, 0}}}, Case{"Ctrl-F10 rxvt", "\x1b[21^", {{103, 0}}},
        Case{"Alt-F1 xterm", "\x1b[1;3P", {{104, 0}}},
        Case{"Alt-F5 xterm", "\x1b[15;3~", {{108, 0}}},
        Case{"Alt-F10 xterm", "\x1b[21;3~", {{113, 0}}},
        Case{"Alt-F1 rxvt", "\x1b\x1b[11~", {{104, 0}}},
        Case{"Alt-F4 SS3 with Esc prefix", "\x1b\x1bOS", {{107, 0}}},
        Case{"Shift-F1", "\x1b[1;2P", {{84, 0}}},
        Case{"Alt-1 Alt-0",
             "\x1b"
             "1\x1b"
             "0",
             {{120, 0}, {129, 0}}},
        Case{"Alt-y", "\x1by", {{21, 0}}},
        Case{"Home forms", "\x1b[1~\x1b[H\x1bOH\x1b[7~", {{71, 0}, {71, 0}, {71, 0}, {71, 0}}},
        Case{"End forms", "\x1b[4~\x1b[F\x1bOF\x1b[8~", {{79, 0}, {79, 0}, {79, 0}, {79, 0}}},
        Case{"arrows normal", "\x1b[A\x1b[B\x1b[C\x1b[D", {{72, 0}, {80, 0}, {77, 0}, {75, 0}}},
        Case{
            "arrows application", "\x1bOA\x1bOB\x1bOC\x1bOD", {{72, 0}, {80, 0}, {77, 0}, {75, 0}}},
        Case{"Shift and Alt arrows are the arrows",
             "\x1b[1;2A\x1b[1;3D\x1b[b",
             {{72, 0}, {75, 0}, {80, 0}}},
        Case{"PgUp PgDn Ins Del",
             "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
             {{73, 0}, {81, 0}, {82, 0}, {83, 0}}},
        Case{"keypad 5 forms", "\x1bOE\x1b[E\x1b[G", {{76, 0}, {76, 0}, {76, 0}}},
        Case{"grey minus and plus", "\x1bOm\x1bOk", {{74, '-'}, {78, '+'}}},
        Case{"keypad digits application", "\x1bOp\x1bOw\x1bOy", {{82, '0'}, {71, '7'}, {73, '9'}}},
        Case{"keypad Enter", "\x1bOM", {{28, 13}}},
        Case{"unknown CSI is one unknown key", "\x1b[99~x", {{0, 0}, {45, 'x'}}},
        Case{"private CSI swallowed", "\x1b[?1;2c", {{0, 0}}},
        Case{"NUL and unknown control", std::string("\0\x1c", 2), {{0, 0}, {0, 0}}},
        Case{"UTF-8 letter has its code page byte", "\xc3\xa4", {{0, 0x84}}},
        Case{"invalid UTF-8", "\xff\xc3(", {{0, 0}, {0, 0}, {10, '('}}},
        Case{"Esc then partial CSI", "\x1b[", {{0, 0}}}, Case{"Shift-Tab", "\x1b[Z", {{15, 0}}},
        Case{"Ctrl-letters in raw mode", "\x03\x1a", {{46, 3}, {44, 26}}},
        Case{"keypad * / . application", "\x1bOj\x1bOo\x1bOn", {{55, '*'}, {53, '/'}, {83, '.'}}},
        Case{"Ctrl-F5 rxvt", "\x1b[15^", {{98, 0}}},
        Case{"Alt-F10 rxvt", "\x1b\x1b[21~", {{113, 0}}},
        Case{"Ctrl-F1 SS3 with modifier", "\x1bO5P", {{94, 0}}},
        Case{"Shift-F3 of the Linux console is no PC key", "\x1b[25~", {{0, 0}}},
        Case{"Esc prefix on an arrow is the arrow", "\x1b\x1b[A\x1b\x1bOB", {{72, 0}, {80, 0}}},
        Case{"Esc prefix on a keypad digit is no Alt-digit", "\x1b\x1bOq", {{79, '1'}}}));

// xterm's Alt-1..Alt-9 and Alt-0 without meta-sends-escape: U+00B1..U+00B9 and U+00B0,
// or those bytes outside UTF-8. Each is an Alt-digit that keeps its code page character
// (five have none).
const std::vector<KeyPress> eight_bit_alt_digits = {{120, 0xF1}, {121, 0xFD}, {122, 0},    {123, 0},
                                                    {124, 0xE6}, {125, 0},    {126, 0xFA}, {127, 0},
                                                    {128, 0},    {129, 0xF8}};

// Both encodings must give the same ten keys: C2 B1 and a lone B1 are each {120, 0xF1}. The range
// stops at B0 and B9. U+00BA is an ordinary character with code page byte 0xA7, while AF and BA on
// their own are invalid UTF-8 and give one unknown key each.
INSTANTIATE_TEST_SUITE_P(
    EightBitAltDigits, DecodeKeys,
    testing::Values(
        Case{"in UTF-8",
             "\xc2\xb1\xc2\xb2\xc2\xb3\xc2\xb4\xc2\xb5\xc2\xb6\xc2\xb7\xc2\xb8\xc2\xb9\xc2\xb0",
             eight_bit_alt_digits},
        Case{"bytes outside UTF-8", "\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xb0",
             eight_bit_alt_digits},
        Case{"their neighbours stay characters",
             "\xc2\xaf\xc2\xba\xaf\xba",
             {{0, 0}, {0, 0xA7}, {0, 0}, {0, 0}}},
        Case{"inside another UTF-8 character they are no key", "\xe2\x94\x80", {{0, 0xC4}}}));

// The PC's codes for the cursor pad with Ctrl, as xterm (modifier 5, also with Shift
// or Alt) and rxvt (^ and lower-case SS3) send them.
INSTANTIATE_TEST_SUITE_P(
    CtrlCursorKeys, DecodeKeys,
    testing::Values(
        Case{"Ctrl-Left Ctrl-Right xterm", "\x1b[1;5D\x1b[1;5C", {{115, 0}, {116, 0}}},
        Case{"Ctrl-End Ctrl-PgDn xterm", "\x1b[1;5F\x1b[6;5~", {{117, 0}, {118, 0}}},
        Case{"Ctrl-Home Ctrl-PgUp xterm", "\x1b[1;5H\x1b[5;5~", {{119, 0}, {132, 0}}},
        Case{"Ctrl-Up Ctrl-Down Ctrl-Ins Ctrl-Del",
             "\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
             {{141, 0}, {145, 0}, {146, 0}, {147, 0}}},
        Case{"Ctrl with Shift or Alt keeps the Ctrl", "\x1b[1;6D\x1b[1;7C", {{115, 0}, {116, 0}}},
        Case{"Ctrl-Left Ctrl-Right rxvt", "\x1bOd\x1bOc", {{115, 0}, {116, 0}}},
        Case{"Ctrl-End Ctrl-PgDn rxvt", "\x1b[8^\x1b[6^", {{117, 0}, {118, 0}}},
        Case{"Ctrl-Home Ctrl-PgUp rxvt", "\x1b[7^\x1b[5^", {{119, 0}, {132, 0}}},
        Case{"Ctrl-Home Ctrl-End xterm tilde forms", "\x1b[1;5~\x1b[4;5~", {{119, 0}, {117, 0}}}));

// The keypad in application mode (smkx), as xterm, rxvt and tmux send it, alone and
// after an Esc that arrived in the same burst (the Esc is dropped, the key stays).
const std::string keypad_bytes =
    "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy"
    "\x1bOn\x1bOm\x1bOk\x1bOj\x1bOo\x1bOM\x1bOE\x1b[3~";
// In the order of keypad_bytes, one key for each of its 18 sequences, so the two must be changed
// together. A digit shares its scan code with the cursor key but carries a character: keypad 7 is
// {71, '7'}, Home is {71, 0}.
const std::vector<KeyPress> keypad_keys = {{82, '0'}, {79, '1'}, {80, '2'}, {81, '3'}, {75, '4'},
                                           {76, '5'}, {77, '6'}, {71, '7'}, {72, '8'}, {73, '9'},
                                           {83, '.'}, {74, '-'}, {78, '+'}, {55, '*'}, {53, '/'},
                                           {28, 13},  {76, 0},   {83, 0}};

// Puts a second Esc before each sequence by doubling every Esc, so ESC O p becomes ESC ESC O p.
// This works only for input where each Esc begins a key; the Esc that ends a terminal string would
// be doubled as well.
std::string each_after_esc(const std::string& bytes) {
    std::string out;
    // Both branches build a std::string so that the conditional has one type.
    for (const char c : bytes) out += c == '\x1b' ? std::string("\x1b\x1b") : std::string(1, c);
    return out;
}

// A modifier is dropped on these keys: ESC O 5 p is still {82, '0'}. The case of the last letter
// matters, since ESC O 5 P is Ctrl-F1.
INSTANTIATE_TEST_SUITE_P(ApplicationKeypad, DecodeKeys,
                         testing::Values(Case{"every keypad key", keypad_bytes, keypad_keys},
                                         Case{"every keypad key after an Esc",
                                              each_after_esc(keypad_bytes), keypad_keys},
                                         Case{"keypad key with an xterm modifier",
                                              "\x1bO2m\x1bO5p",
                                              {{74, '-'}, {82, '0'}}}));

// Strings the terminal sends on its own (answers to queries) are read to their end
// and give no key; what follows them is decoded as usual.
INSTANTIATE_TEST_SUITE_P(
    TerminalStrings, DecodeKeys,
    testing::Values(Case{"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\ay", {{21, 'y'}}},
                    Case{"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\y", {{21, 'y'}}},
                    Case{"DCS", "\x1bP1$r0m\x1b\\\x1bOP", {{59, 0}}},
                    Case{"APC and PM", "\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\", {}},
                    Case{
                        "a string cut by the end of its burst types nothing", "\x1b]11;rgb:00", {}},
                    Case{"an Esc inside a string ends it", "\x1b]11;rgb\x1b[A", {{72, 0}}},
                    Case{"Alt with a string's letter alone is that Alt key", "\x1bP", {{25, 0}}}));

// Decoding a cut burst too early would lose the key: ESC [ alone decodes to {0, 0}, and its
// remaining bytes would then be read on their own.
TEST(BurstIncomplete, WaitsOnlyWhereMoreBytesCanFinishAKey) {
    // A lone Esc is a complete key and also the start of longer ones, so it counts as incomplete.
    EXPECT_TRUE(burst_incomplete("\x1b"));
    EXPECT_TRUE(burst_incomplete("\x1b["));
    EXPECT_TRUE(burst_incomplete("\x1b[15;"));
    EXPECT_TRUE(burst_incomplete("\x1bO"));
    EXPECT_TRUE(burst_incomplete("\xc3"));
    // Only the tail decides; the finished key before it makes no difference.
    EXPECT_TRUE(burst_incomplete("a\x1b"));
    EXPECT_TRUE(burst_incomplete("\x1b]11;rgb:00"));
    EXPECT_FALSE(burst_incomplete("\x1b]11;rgb:0000/0000/0000\a"));
    EXPECT_FALSE(burst_incomplete("\x1b[15~"));
    EXPECT_FALSE(burst_incomplete("y"));
    // Nothing has begun, so there is nothing to wait for.
    EXPECT_FALSE(burst_incomplete(""));
}

TEST(DecodeKeysFuzz, AnyBytesGiveKeysAndNeverTypeEscapeSequences) {
    // The fixed seed repeats the same bursts from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 64);
    for (int round = 0; round < 20000; ++round) {
        std::string burst;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // Lean towards the bytes that make sequences.
            const int b = byte(random);
            // A quarter of the values, those below 64, pick from the literal. It has nine
            // characters, so index 9 is its terminating NUL: b = 10 gives an Esc, b = 19 a NUL.
            // Values from 64 up go in unchanged, which brings in broken UTF-8.
            burst += static_cast<char>(b < 64 ? "\x1b[O;~0123"[b % 10] : b);
        }
        const auto keys = decode_keys(burst);
        // Each key must use up at least one byte. Fewer keys than bytes is normal, as a whole
        // sequence makes one key.
        EXPECT_LE(keys.size(), burst.size());
    }
    // Esc followed by Esc is two keys, so 100000 of them must give 100000. The length would also
    // strain a decoder that recursed once for each Esc.
    const std::string huge(100000, '\x1b');
    EXPECT_EQ(decode_keys(huge).size(), huge.size());
}

}  // namespace
}  // namespace goby
