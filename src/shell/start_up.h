#pragma once

namespace goby {

class Machine;
struct Goby;

// Clears the plain screen. Without a terminal the output is a file or a pipe, where a
// clear would only put control bytes, so nothing is done.
void clear_console(Machine& machine);

// Brings the program up in its fixed order and runs the main loop; gives the exit code.
int start_up(Goby& goby);
// param_count and the first three parameters, upper-cased, into cli_args.
void read_parameters(Goby& goby);

}  // namespace goby
