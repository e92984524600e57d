#pragma once

#include <sys/types.h>
#include <termios.h>

namespace goby {

// One outside program's run, as a job-control shell runs a job: the program leads a
// process group of its own, which has the terminal for the length of the run when GOBY
// had it, so that Ctrl-C and Ctrl-Z reach the run and a tool can ask on the terminal.
// A run stopped there stops GOBY's own job with it; when GOBY is continued in the
// foreground, the run gets its terminal back and goes on.
class ProgramRun {
  public:
    ProgramRun();
    ~ProgramRun();  // the terminal is GOBY's again
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts program with argv and envp in directory (null: here) as the run: in a
    // process group of its own, with the terminal when GOBY had it, every signal at its
    // default and none blocked, and SIGTERM coming when GOBY ends, however it ends.
    // 0 with pid set, or the errno of the start (exec's own when the program cannot run).
    int start(const char* program, char* const argv[], char* const envp[], const char* directory,
              pid_t& pid);
    // Waits for the started program to end; its wait status.
    int wait(pid_t program);

  private:
    void run_stopped();
    void take_back_terminal() const;

    int terminal_ = -1;       // the controlling terminal; -1: none
    bool hand_over_ = false;  // GOBY's job had the terminal when the run began
    termios shell_modes_{};   // the terminal's modes before the run
    pid_t run_ = 0;
};

// For the terminal's signal handlers, which cannot reach an object: the program
// running now (0: none), which leads the run's process group.
pid_t running_program();

// Async-signal-safe. A signal that ends GOBY ends the run first: the program gets the
// signal (GOBY's archiver programs pass it on to their tools), then whatever it left of
// the run, and what has not ended after grace_ms is killed. The terminal comes back to
// GOBY's job, so that GOBY can restore it.
void end_running_program(int signal_number, int grace_ms);

// Async-signal-safe. A stop sent to GOBY during a run goes to the run, as Ctrl-Z would,
// and GOBY stops once the run has; false when nothing runs.
bool pass_stop_to_running_program();

// Async-signal-safe. Stops this process (whole_job: its whole process group, as Ctrl-Z
// does) as SIGTSTP's default would, and returns once continued. Nothing happens where
// stops are ignored, as under a shell without job control.
void stop_until_continued(bool whole_job);

}  // namespace goby
