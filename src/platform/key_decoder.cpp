#include "platform/key_decoder.h"

#include <array>
#include <string>

#include "platform/cp437.h"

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

Modifier modifier_of(int parameter) {
    switch (parameter) {
        case 0:
        case 1: return Modifier::none;
        case 2: return Modifier::shift;
        case 3: return Modifier::alt;
        case 5: return Modifier::ctrl;
        default: return Modifier::other;
    }
}

KeyPress function_key(int number, Modifier modifier) {
    if (number < 1 || number > 10) return {};  // F11, F12 are not PC/XT keys
    const auto k = static_cast<std::uint8_t>(number - 1);
    switch (modifier) {
        case Modifier::none: return {static_cast<std::uint8_t>(scan_f1 + k), 0};
        case Modifier::shift: return {static_cast<std::uint8_t>(scan_shift_f1 + k), 0};
        case Modifier::alt: return {static_cast<std::uint8_t>(scan_alt_f1 + k), 0};
        case Modifier::ctrl: return {static_cast<std::uint8_t>(scan_ctrl_f1 + k), 0};
        case Modifier::other: return {};
    }
    return {};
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

// The keys named by the number of a "CSI n ~" sequence.
KeyPress tilde_key(int number, Modifier modifier) {
    switch (number) {
        case 1:
        case 7: return {71, 0};  // Home
        case 2: return {82, 0};  // Ins
        case 3: return {83, 0};  // Del
        case 4:
        case 8: return {79, 0};  // End
        case 5: return {73, 0};  // PgUp
        case 6: return {81, 0};  // PgDn
        case 11: case 12: case 13: case 14: case 15:
            return function_key(number - 10, modifier);
        case 17: case 18: case 19: case 20: case 21:
            return function_key(number - 11, modifier);
        default: return {};
    }
}

// Keys ended by a letter, shared by CSI and SS3 (arrows, Home, End, F1..F4, keypad 5).
KeyPress letter_key(char final, Modifier modifier) {
    switch (final) {
        case 'A': return {72, 0};
        case 'B': return {80, 0};
        case 'C': return {77, 0};
        case 'D': return {75, 0};
        case 'H': return {71, 0};
        case 'F': return {79, 0};
        case 'E':
        case 'G': return {76, 0};  // keypad 5 without Num Lock
        case 'P': return function_key(1, modifier);
        case 'Q': return function_key(2, modifier);
        case 'R': return function_key(3, modifier);
        case 'S': return function_key(4, modifier);
        case 'Z': return {15, 0};  // Shift-Tab
        default: return {};
    }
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
        case 'm': return {74, '-'};
        case 'k': return {78, '+'};
        case 'j': return {55, '*'};
        case 'o': return {53, '/'};
        case 'n': return {83, '.'};
        case 'M': return {28, 13};
        default: return letter_key(final, Modifier::none);
    }
}

struct Sequence {
    KeyPress key;
    std::size_t length = 0;  // 0: incomplete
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
        case '~': return {tilde_key(p.first, modifier_of(p.second)), length};
        case '^': return {tilde_key(p.first, Modifier::ctrl), length};   // rxvt Ctrl
        case '$': return {tilde_key(p.first, Modifier::shift), length};  // rxvt Shift
        case '@': return {{}, length};
        default: return {letter_key(final, modifier_of(p.second)), length};
    }
}

// An SS3 sequence: s starts at ESC 'O'; some terminals put a modifier digit between.
Sequence parse_ss3(std::string_view s) {
    std::size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i >= s.size()) return {};
    const Parameters p = parse_parameters(s.substr(2, i - 2));
    const KeyPress key = i == 2 ? keypad_key(s[i]) : letter_key(s[i], modifier_of(p.first));
    return {key, i + 1};
}

std::size_t utf8_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A UTF-8 character at the start of s: the code page character it stands for, if any.
Sequence parse_utf8(std::string_view s) {
    const auto lead = static_cast<std::uint8_t>(s[0]);
    const std::size_t length = utf8_length(lead);
    if (length == 0) return {{}, 1};
    if (s.size() < length) return {};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        if ((c & 0xC0) != 0x80) return {{}, i};
        code = (code << 6) | (c & 0x3F);
    }
    return {{0, cp437_from_unicode(code)}, length};
}

// One key at the start of s (s is not empty).
Sequence parse_one(std::string_view s) {
    const auto c = static_cast<std::uint8_t>(s[0]);
    if (c == esc) {
        if (s.size() == 1) return {{1, esc}, 1};
        if (s[1] == '[') return parse_csi(s);
        if (s[1] == 'O') return parse_ss3(s);
        if (s[1] == esc) {
            // rxvt's Alt: ESC before a whole sequence. A second bare ESC is its own key.
            if (s.size() > 2 && (s[2] == '[' || s[2] == 'O')) {
                const Sequence inner = s[2] == '[' ? parse_csi(s.substr(1)) : parse_ss3(s.substr(1));
                if (inner.length == 0) return {};
                return {with_alt(inner.key), inner.length + 1};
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

}  // namespace

KeyPress key_for_char(std::uint8_t ch) {
    switch (ch) {
        case 13:
        case 10: return {28, 13};
        case 8:
        case 127: return {14, 8};
        case 9: return {15, 9};
        case esc: return {1, esc};
        default: break;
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
            // The burst ended inside a sequence: a lone Esc stays a key, the rest is dropped.
            if (rest[0] == esc && rest.size() == 1) keys.push_back({1, esc});
            else if (rest[0] == esc) keys.push_back({});
            break;
        }
        keys.push_back(next.key);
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
