#include "shell/banner.h"

#include "archiver/run_program.h"

namespace goby {

void print_banner(Screen& screen) {
    write_line(screen, "");
    write_line(screen, "GOBY Ver. 2.02--Menu Front End for PKZIP");
}

}  // namespace goby
