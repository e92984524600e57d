/*
 * Passes key and tone requests on to the machine, splitting a key press into a returned scan code
 * and a character left in last_char.
 */
#include "screen/keyboard.h"

#include "screen/screen.h"

namespace goby {

std::uint8_t read_key(Screen& screen) {
    const KeyPress key = screen.machine.read_key();
    screen.last_char = key.character;
    return key.scan;
}

void get_key(Screen& screen) {
    // Zero shows while the wait lasts, not the previous key.
    screen.last_key = 0;
    screen.last_key = read_key(screen);
}

bool key_waiting(Screen& screen) { return screen.machine.key_waiting(); }

void beep(Screen& screen, int frequency_hz, int duration_ms, int pause_ms) {
    Machine& m = screen.machine;
    m.tone_on(frequency_hz);
    m.delay(duration_ms);
    m.tone_off();
    m.delay(pause_ms);
}

}  // namespace goby
