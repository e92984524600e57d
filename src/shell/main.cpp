#include <cstdio>
#include <exception>

#include "platform/terminal_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"

int main() {
    try {
        goby::TerminalMachine machine;
        goby::Goby session(machine);
        return goby::start_up(session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "goby: %s\n", e.what());
        return 1;
    }
}
