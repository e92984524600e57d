#pragma once

#include <cstdint>

namespace goby {

// The glyph of every code page 437 byte, control bytes included (0 shows blank).
char32_t unicode_from_cp437(std::uint8_t ch);

// The code page 437 byte of a Unicode character; 0 when the code page has none.
std::uint8_t cp437_from_unicode(char32_t code);

// A plain ASCII look-alike for terminals without UTF-8. Line drawing characters are
// not handled here: the terminal draws those with its own line set.
char ascii_from_cp437(std::uint8_t ch);

}  // namespace goby
