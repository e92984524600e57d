#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/machine.h"

namespace goby {

// The key a US keyboard gives for a printable ASCII character or a control
// character: its BIOS scan code and the character itself.
KeyPress key_for_char(std::uint8_t ch);

// Turns one burst of terminal input (the bytes that arrived together) into the
// key presses a PC BIOS would report. An Esc followed by more bytes in the same
// burst is an Alt prefix; an Esc that ends the burst is the Esc key. Sequences
// that name no key of a PC keyboard give scan code 0; nothing is ever typed from
// the bytes of an unknown sequence.
std::vector<KeyPress> decode_keys(std::string_view burst);

// True when the burst ends in the middle of something that more bytes may complete
// (an escape sequence or a UTF-8 character): the reader then waits briefly for them.
bool burst_incomplete(std::string_view burst);

}  // namespace goby
