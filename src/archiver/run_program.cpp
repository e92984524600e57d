#include "archiver/run_program.h"

#include "screen/screen.h"

namespace goby {

void write_line(Screen& screen, std::string_view text) {
    screen.machine.write(text);
    screen.machine.write_line_end();
}

}  // namespace goby
