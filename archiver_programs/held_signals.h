#pragma once

#include <sys/types.h>

namespace goby::archivers {

// While a program carries out its plan, SIGTERM, SIGHUP and SIGINT do not end it at
// once: each is passed on to the tool running then, and remembered, so that the program
// does nothing more, removes its temporaries and then ends by that signal. SIGQUIT
// reaches the tool from the terminal only. One at a time, since signal handlers reach
// process-wide state only.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();  // the signals' earlier actions back
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    // The first signal held (0: none).
    static int received();
    // The tool that gets what comes from now on (0: none). A signal that came while it
    // was being started is passed to it at once.
    static void tool_running(pid_t tool);
    // Ends the program by the signal held, if one came.
    void end_by_received() const;
};

}  // namespace goby::archivers
