#pragma once

namespace goby {

struct Goby;

// Brings the program up in its fixed order and runs the main loop; gives the exit code.
int start_up(Goby& goby);
// param_count and the first three parameters, upper-cased, into cli_args.
void read_parameters(Goby& goby);

}  // namespace goby
