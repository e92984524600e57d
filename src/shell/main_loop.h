#pragma once

namespace goby {

struct Goby;

// Runs until the exit is confirmed.
void main_loop(Goby& goby);
bool confirm_exit(Goby& goby);
void function_key_command(Goby& goby, int key);
void alt_key_command(Goby& goby, int key);
void ctrl_key_command(Goby& goby, int key);
// Clears the screen when asked and writes the banner; the caller then ends with code 0.
void finish(Goby& goby, bool clear);

}  // namespace goby
