#include <malloc.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/terminal/terminal_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "shell/usage.h"

int main(int argc, char** argv) {
    if (const auto answer = goby::usage_answer(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    // Large tables go back to the host when freed: glibc would otherwise raise the
    // threshold after the first such free and keep the next ones on the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
