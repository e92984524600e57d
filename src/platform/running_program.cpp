#include "platform/running_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace goby {

namespace {

// What the signal handlers need of the run now: its program (the leader of its process
// group) and the terminal handed to it (-1: none).
std::atomic<pid_t> running{0};
std::atomic<int> running_terminal{-1};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from signal handlers");
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

void sleep_ms(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Async-signal-safe. GOBY's job takes the terminal from the run. It is not in the
// foreground while it does, so SIGTTOU would stop it.
void give_terminal_to_own_job(int terminal, pid_t run) {
    if (terminal < 0) return;
    const pid_t foreground = tcgetpgrp(terminal);
    // Before the run's pid is known (a start that failed after taking the terminal)
    // only the run can hold it; later another job may, when GOBY was put in the
    // background meanwhile, and keeps it.
    if (foreground == getpgrp() || (run != 0 && foreground != run)) return;
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(terminal, getpgrp());
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The child tells GOBY why it could not become the program, and ends.
[[noreturn]] void report_and_end(int report) {
    const int error = errno;
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// In the child between fork and exec: async-signal-safe calls only, with every signal
// blocked. What posix_spawn cannot do is why this is not posix_spawn: the program is to
// get SIGTERM when GOBY ends, however GOBY ends (a SIGKILL too). The kernel sends it
// when the thread that forked ends; GOBY starts programs from its main thread, which
// lives as long as GOBY.
[[noreturn]] void become_program(const char* program, char* const argv[], char* const envp[],
                                 const char* directory, int terminal, pid_t parent, int report) {
    setpgid(0, 0);
    // The program takes the terminal before it runs, which could otherwise read it
    // before GOBY had handed it over, and stop; blocked, SIGTTOU stops nothing.
    if (terminal >= 0) tcsetpgrp(terminal, getpid());
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(128 + SIGTERM);  // GOBY ended before that was set
    if (directory != nullptr && chdir(directory) != 0) report_and_end(report);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP)
            sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    report_and_end(report);
}

}  // namespace

ProgramRun::ProgramRun() {
    terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0) return;
    hand_over_ = tcgetpgrp(terminal_) == getpgrp() && tcgetattr(terminal_, &shell_modes_) == 0;
}

ProgramRun::~ProgramRun() {
    take_back_terminal();
    running_terminal.store(-1);
    if (terminal_ >= 0) ::close(terminal_);
}

int ProgramRun::start(const char* program, char* const argv[], char* const envp[],
                      const char* directory, pid_t& pid) {
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    if (hand_over_) running_terminal.store(terminal_);
    // No handler of GOBY's may run in the child; it unblocks them once they are all
    // back at their defaults.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        ::close(report[0]);
        become_program(program, argv, envp, directory, hand_over_ ? terminal_ : -1, parent,
                       report[1]);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return fork_error;
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error)) return 0;  // the pipe closed on exec
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
    return error;
}

int ProgramRun::wait(pid_t program) {
    run_ = program;
    running.store(program);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(program, &status, hand_over_ ? WUNTRACED : 0);
        if (got < 0 && errno == EINTR) continue;
        if (got == program && WIFSTOPPED(status)) {
            run_stopped();
            continue;
        }
        break;
    }
    // Back before the run is forgotten: a signal handler must not find GOBY without
    // its terminal and no run to take it from.
    take_back_terminal();
    running.store(0);
    return status;
}

void ProgramRun::take_back_terminal() const {
    if (hand_over_) give_terminal_to_own_job(terminal_, run_);
}

// The run stopped (Ctrl-Z reached it): GOBY takes the terminal with the modes it had
// before the run and stops its own job, so that the user's shell gets it; continued in
// the foreground, it gives the run the terminal and its modes back.
void ProgramRun::run_stopped() {
    termios run_modes{};
    const bool run_had_terminal =
        tcgetpgrp(terminal_) == run_ && tcgetattr(terminal_, &run_modes) == 0;
    if (run_had_terminal) {
        take_back_terminal();
        tcsetattr(terminal_, TCSADRAIN, &shell_modes_);
    }
    stop_until_continued(true);
    if (tcgetpgrp(terminal_) == getpgrp()) {
        if (run_had_terminal) tcsetattr(terminal_, TCSADRAIN, &run_modes);
        tcsetpgrp(terminal_, run_);
    }
    kill(-run_, SIGCONT);
}

pid_t running_program() {
    return running.load();
}

void end_running_program(int signal_number, int grace_ms) {
    const pid_t run = running.load();
    if (run > 0) {
        const bool passable = signal_number == SIGTERM || signal_number == SIGHUP ||
                              signal_number == SIGINT || signal_number == SIGQUIT;
        const int passed = passable ? signal_number : SIGTERM;  // a crash passes as SIGTERM
        kill(run, passed);
        kill(-run, SIGCONT);  // a stopped run could not act on it
        bool program_ended = false;
        constexpr int step_ms = 10;
        for (int waited_ms = 0; waited_ms < grace_ms; waited_ms += step_ms) {
            if (!program_ended && waitpid(run, nullptr, WNOHANG) != 0) {
                program_ended = true;
                kill(-run, passed);  // what it started and left behind
            }
            if (program_ended && kill(-run, 0) != 0) break;
            sleep_ms(step_ms);
        }
        kill(-run, SIGKILL);
        if (!program_ended) waitpid(run, nullptr, 0);
    }
    give_terminal_to_own_job(running_terminal.load(), run);
}

bool pass_stop_to_running_program() {
    const pid_t run = running.load();
    if (run <= 0) return false;
    kill(-run, SIGTSTP);
    return true;
}

void stop_until_continued(bool whole_job) {
    struct sigaction default_action {};
    struct sigaction before {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGTSTP, &default_action, &before);
    if (before.sa_handler != SIG_IGN) {
        sigset_t stop_signal;
        sigset_t mask_before;
        sigemptyset(&stop_signal);
        sigaddset(&stop_signal, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop_signal, &mask_before);
        if (whole_job) {
            kill(0, SIGTSTP);
        } else {
            raise(SIGTSTP);
        }
        sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    }
    sigaction(SIGTSTP, &before, nullptr);
}

}  // namespace goby
