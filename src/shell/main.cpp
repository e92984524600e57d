#include <cstdio>
#include <exception>

#include "platform/dos.h"
#include "platform/terminal_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"

int main(int argc, char** argv) {
    try {
        goby::Dos dos = goby::Dos::from_host(argc, argv);
        goby::TerminalMachine machine(dos);
        goby::Goby session(machine);
        return goby::start_up(session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "goby: %s\n", e.what());
        return 1;
    }
}
