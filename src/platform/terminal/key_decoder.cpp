#include "platform/terminal/key_decoder.h"

#include <array>
#include <optional>
#include <string>

#include "platform/terminal/cp437.h"

namespace goby {

namespace {

constexpr std::uint8_t esc = 27;

// Scan codes of the US keyboard for printable ASCII, indexed from 32.
constexpr std::array<std::uint8_t, 95> printable_scan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // 0-9
    39, 39, 51, 13, 52, 53, 3,                                       // :;<=>?@
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // N-Z
    26, 43, 27, 7,  12, 41,                                          // [\]^_`
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // n-z
    26, 43, 27, 41,                                                  // {|}~
};

constexpr std::uint8_t scan_f1 = 59, scan_ctrl_f1 = 94, scan_alt_f1 = 104, scan_shift_f1 = 84;
constexpr std::uint8_t scan_alt_1 = 120;
constexpr std::uint8_t scan_pad_first = 69, scan_pad_last = 83;

enum class Modifier { none, shift, alt, ctrl, other };

// The modifier parameters of xterm's sequences for Shift and Ctrl.
constexpr int shift_parameter = 2, ctrl_parameter = 5;

Modifier modifier_of(int parameter) {
    switch (parameter) {
        case 0:
        case 1:
            return Modifier::none;
        case 2:
            return Modifier::shift;
        case 3:
            return Modifier::alt;
        case 5:
            return Modifier::ctrl;
        default:
            return Modifier::other;
    }
}

KeyPress function_key(int number, Modifier modifier) {
    if (number < 1 || number > 10) return {};  // F11, F12 are not PC/XT keys
    const auto k = static_cast<std::uint8_t>(number - 1);
    switch (modifier) {
        case Modifier::none:
            return {static_cast<std::uint8_t>(scan_f1 + k), 0};
        case Modifier::shift:
            return {static_cast<std::uint8_t>(scan_shift_f1 + k), 0};
        case Modifier::alt:
            return {static_cast<std::uint8_t>(scan_alt_f1 + k), 0};
        case Modifier::ctrl:
            return {static_cast<std::uint8_t>(scan_ctrl_f1 + k), 0};
        case Modifier::other:
            return {};
    }
    return {};
}

// A cursor-pad key held with Ctrl gives the PC's Ctrl code (the loops ignore those,
// as on a PC); Shift and Alt leave it the plain key.
KeyPress cursor_key(std::uint8_t scan, int parameter) {
    const bool ctrl = parameter >= 2 && ((parameter - 1) & 4) != 0;
    if (!ctrl) return {scan, 0};
    switch (scan) {
        case 71:
            return {119, 0};  // Home
        case 72:
            return {141, 0};  // Up
        case 73:
            return {132, 0};  // PgUp
        case 75:
            return {115, 0};  // Left
        case 76:
            return {143, 0};  // keypad 5
        case 77:
            return {116, 0};  // Right
        case 79:
            return {117, 0};  // End
        case 80:
            return {145, 0};  // Down
        case 81:
            return {118, 0};  // PgDn
        case 82:
            return {146, 0};  // Ins
        case 83:
            return {147, 0};  // Del
        default:
            return {scan, 0};
    }
}

// The key an Alt prefix turns `key` into.
KeyPress with_alt(KeyPress key) {
    if (key.scan >= scan_f1 && key.scan < scan_f1 + 10) {
        return {static_cast<std::uint8_t>(key.scan - scan_f1 + scan_alt_f1), 0};
    }
    // Modified cursor-pad keys act as plain ones, keypad digits included: they are
    // no Alt-digits. Inside tmux an Esc followed soon by such a key arrives like this.
    if (key.scan >= scan_pad_first && key.scan <= scan_pad_last) return key;
    if (key.character >= '1' && key.character <= '9') {
        return {static_cast<std::uint8_t>(scan_alt_1 + key.character - '1'), 0};
    }
    if (key.character == '0') return {static_cast<std::uint8_t>(scan_alt_1 + 9), 0};
    const std::uint8_t c = key.character;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return {key.scan, 0};
    return {};
}

// The keys named by the number of a "CSI n ~" sequence; parameter is the modifier.
KeyPress tilde_key(int number, int parameter) {
    const Modifier modifier = modifier_of(parameter);
    switch (number) {
        case 1:
        case 7:
            return cursor_key(71, parameter);  // Home
        case 2:
            return cursor_key(82, parameter);  // Ins
        case 3:
            return cursor_key(83, parameter);  // Del
        case 4:
        case 8:
            return cursor_key(79, parameter);  // End
        case 5:
            return cursor_key(73, parameter);  // PgUp
        case 6:
            return cursor_key(81, parameter);  // PgDn
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(number - 10, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(number - 11, modifier);
        default:
            return {};
    }
}

// Keys ended by a letter, shared by CSI and SS3 (arrows, Home, End, F1..F4, keypad 5).
KeyPress letter_key(char final, int parameter) {
    const Modifier modifier = modifier_of(parameter);
    switch (final) {
        case 'A':
            return cursor_key(72, parameter);
        case 'B':
            return cursor_key(80, parameter);
        case 'C':
            return cursor_key(77, parameter);
        case 'D':
            return cursor_key(75, parameter);
        case 'H':
            return cursor_key(71, parameter);
        case 'F':
            return cursor_key(79, parameter);
        case 'E':
        case 'G':
            return cursor_key(76, parameter);  // keypad 5 without Num Lock
        case 'P':
            return function_key(1, modifier);
        case 'Q':
            return function_key(2, modifier);
        case 'R':
            return function_key(3, modifier);
        case 'S':
            return function_key(4, modifier);
        case 'Z':
            return {15, 0};  // Shift-Tab
        default:
            return {};
    }
}

// rxvt's arrows with a modifier end in a lower-case letter: Shift after CSI, Ctrl after SS3.
bool is_rxvt_arrow(char final) {
    return final >= 'a' && final <= 'd';
}
char upper_letter(char c) {
    return static_cast<char>(c - 'a' + 'A');
}

// Keypad keys in application mode: ESC O followed by one of these.
KeyPress keypad_key(char final) {
    static constexpr std::array<std::uint8_t, 10> digit_scan = {82, 79, 80, 81, 75,
                                                                76, 77, 71, 72, 73};
    if (final >= 'p' && final <= 'y') {
        const auto digit = static_cast<std::size_t>(final - 'p');
        return {digit_scan[digit], static_cast<std::uint8_t>('0' + digit)};
    }
    switch (final) {
        case 'm':
            return {74, '-'};
        case 'k':
            return {78, '+'};
        case 'j':
            return {55, '*'};
        case 'o':
            return {53, '/'};
        case 'n':
            return {83, '.'};
        case 'M':
            return {28, 13};
        default:
            if (is_rxvt_arrow(final)) return letter_key(upper_letter(final), ctrl_parameter);
            return letter_key(final, 0);
    }
}

bool is_keypad_final(char final) {
    return (final >= 'j' && final <= 'y') || final == 'M';
}

struct Sequence {
    KeyPress key;
    std::size_t length = 0;  // 0: incomplete
    bool is_key = true;      // false: a string of the terminal's, read and dropped
};

// Parameters of a sequence: "n" or "n;m" (further ones ignored).
struct Parameters {
    int first = 0;
    int second = 0;
    bool is_private = false;  // starts with one of < = > ?
};

Parameters parse_parameters(std::string_view text) {
    Parameters p;
    int* field = &p.first;
    int index = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (*field < 10000) *field = *field * 10 + (c - '0');
        } else if (c == ';') {
            ++index;
            field = index == 1 ? &p.second : &p.first;  // only two fields matter
            if (index > 1) p.is_private = true;
        } else {
            p.is_private = true;
        }
    }
    return p;
}

// A CSI sequence: s starts at ESC '['.
Sequence parse_csi(std::string_view s) {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return {};
        const char f = s[3];
        if (f >= 'A' && f <= 'E') return {function_key(f - 'A' + 1, Modifier::none), 4};
        return {{}, 4};
    }
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::size_t parameters_end = i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') ++i;
    if (i >= s.size()) return {};
    const char final = s[i];
    const std::size_t length = i + 1;
    const auto final_byte = static_cast<unsigned char>(final);
    if (final != '$' && (final_byte < 0x40 || final_byte > 0x7E)) {
        return {{}, i};  // not a sequence after all; drop what was read of it
    }
    const Parameters p = parse_parameters(s.substr(2, parameters_end - 2));
    if (p.is_private || parameters_end != i) return {{}, length};
    switch (final) {
        case '~':
            return {tilde_key(p.first, p.second), length};
        case '^':
            return {tilde_key(p.first, ctrl_parameter), length};  // rxvt Ctrl
        case '$':
            return {tilde_key(p.first, shift_parameter), length};  // rxvt Shift
        case '@':
            return {{}, length};
        default:
            if (is_rxvt_arrow(final)) return {letter_key(upper_letter(final), 0), length};
            return {letter_key(final, p.second), length};
    }
}

// An SS3 sequence: s starts at ESC 'O'; some terminals put a modifier digit between.
Sequence parse_ss3(std::string_view s) {
    std::size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i >= s.size()) return {};
    const Parameters p = parse_parameters(s.substr(2, i - 2));
    const bool keypad = i == 2 || is_keypad_final(s[i]);
    const KeyPress key = keypad ? keypad_key(s[i]) : letter_key(s[i], p.first);
    return {key, i + 1};
}

// OSC, DCS, APC and PM: ESC and one of these, then text up to BEL or ESC \.
bool starts_terminal_string(char second) {
    return second == ']' || second == 'P' || second == '_' || second == '^';
}

// A string the terminal sent (an answer to a query): s starts at its ESC. It ends at
// BEL or ESC \; any other ESC ends it too and begins what follows.
Sequence parse_terminal_string(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (s[i] == '\a') return {{}, i + 1, false};
        if (s[i] != esc) continue;
        if (i + 1 == s.size()) return {};
        return {{}, s[i + 1] == '\\' ? i + 2 : i, false};
    }
    return {};
}

std::size_t utf8_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// xterm without meta-sends-escape sends Alt-1..Alt-9 as U+00B1..U+00B9 and Alt-0 as
// U+00B0 (outside UTF-8 as the bytes 0xB0..0xB9), and the request for meta-sends-escape
// does not pass tmux or screen. Such a key carries both readings: the Alt-digit's scan
// code for the main loop, the code page character (0 where there is none) for typing.
bool possible_alt_digit(char32_t code) {
    return code >= 0xB0 && code <= 0xB9;
}

KeyPress alt_digit_or_character(char32_t code) {
    const auto digit = static_cast<std::uint8_t>(code - 0xB0);
    const auto scan =
        static_cast<std::uint8_t>(digit == 0 ? scan_alt_1 + 9 : scan_alt_1 + digit - 1);
    return {scan, cp437_from_unicode(code)};
}

// A UTF-8 character at the start of s: the code page character it stands for, if any.
Sequence parse_utf8(std::string_view s) {
    const auto lead = static_cast<std::uint8_t>(s[0]);
    const std::size_t length = utf8_length(lead);
    if (length == 0) {
        if (possible_alt_digit(lead)) return {alt_digit_or_character(lead), 1};
        return {{}, 1};
    }
    if (s.size() < length) return {};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        if ((c & 0xC0) != 0x80) return {{}, i};
        code = (code << 6) | (c & 0x3F);
    }
    if (possible_alt_digit(code)) return {alt_digit_or_character(code), length};
    return {{0, cp437_from_unicode(code)}, length};
}

// One key at the start of s (s is not empty).
Sequence parse_one(std::string_view s) {
    const auto c = static_cast<std::uint8_t>(s[0]);
    if (c == esc) {
        if (s.size() == 1) return {{1, esc}, 1};
        if (s[1] == '[') return parse_csi(s);
        if (s[1] == 'O') return parse_ss3(s);
        if (starts_terminal_string(s[1]) && s.size() > 2) return parse_terminal_string(s);
        if (s[1] == esc) {
            // rxvt's Alt: ESC before a whole sequence. A second bare ESC is its own key.
            if (s.size() > 2 && s[2] == '[') {
                const Sequence inner = parse_csi(s.substr(1));
                if (inner.length == 0) return {};
                return {with_alt(inner.key), inner.length + 1};
            }
            if (s.size() > 2 && s[2] == 'O') {
                // Only F1..F4 take the Alt; a keypad key after an Esc stays itself.
                const Sequence inner = parse_ss3(s.substr(1));
                if (inner.length == 0) return {};
                const bool function = inner.key.scan >= scan_f1 && inner.key.scan < scan_f1 + 4;
                return {function ? with_alt(inner.key) : inner.key, inner.length + 1};
            }
            return {{1, esc}, 1};
        }
        const Sequence inner = parse_one(s.substr(1));
        if (inner.length == 0) return {};
        return {with_alt(inner.key), inner.length + 1};
    }
    if (c >= 0x80) return parse_utf8(s);
    return {key_for_char(c), 1};
}

// What an escape sequence cut off by the end of its burst stands for: a lone Esc is
// the Esc key, an unfinished string is nothing, anything else an unknown key.
std::optional<KeyPress> unfinished_key(std::string_view rest) {
    if (rest.size() == 1) return KeyPress{1, esc};
    if (starts_terminal_string(rest[1])) return std::nullopt;
    return KeyPress{};
}

}  // namespace

KeyPress key_for_char(std::uint8_t ch) {
    switch (ch) {
        case 13:
        case 10:
            return {28, 13};
        case 8:
        case 127:
            return {14, 8};
        case 9:
            return {15, 9};
        case esc:
            return {1, esc};
        default:
            break;
    }
    if (ch >= 1 && ch <= 26) {
        return {printable_scan[static_cast<std::size_t>('a' + ch - 1 - 32)], ch};
    }
    if (ch >= 32 && ch <= 126) return {printable_scan[static_cast<std::size_t>(ch - 32)], ch};
    return {};
}

std::vector<KeyPress> decode_keys(std::string_view burst) {
    std::vector<KeyPress> keys;
    std::string_view rest = burst;
    while (!rest.empty()) {
        Sequence next = parse_one(rest);
        if (next.length == 0) {
            // The burst ended inside a sequence (a UTF-8 character is dropped).
            if (rest[0] != esc) break;
            if (const auto key = unfinished_key(rest)) keys.push_back(*key);
            break;
        }
        if (next.is_key) keys.push_back(next.key);
        rest.remove_prefix(next.length);
    }
    return keys;
}

bool burst_incomplete(std::string_view burst) {
    for (std::size_t i = 0; i < burst.size();) {
        const Sequence next = parse_one(burst.substr(i));
        if (next.length == 0) return true;
        i += next.length;
    }
    return !burst.empty() && static_cast<std::uint8_t>(burst.back()) == esc;
}

}  // namespace goby
