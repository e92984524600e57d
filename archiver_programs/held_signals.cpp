#include "archiver_programs/held_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace goby::archivers {
namespace {

constexpr int held[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> received_signal{0};
std::atomic<pid_t> tool{0};
std::atomic<int> not_passed{0};  // came before the tool's pid was known
struct sigaction earlier[sizeof held / sizeof held[0]];
struct sigaction earlier_quit {};

void on_held_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    int none = 0;
    received_signal.compare_exchange_strong(none, signal_number);
    // What the terminal sends reaches its whole foreground group, the tool included.
    if (info->si_code != SI_KERNEL) {
        const pid_t now = tool.load();
        if (now > 0) {
            kill(now, signal_number);
        } else {
            not_passed.store(signal_number);
        }
    }
    errno = saved_errno;
}

}  // namespace

HeldSignals::HeldSignals() {
    struct sigaction hold {};
    hold.sa_sigaction = on_held_signal;
    hold.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&hold.sa_mask);
    for (const int s : held) sigaddset(&hold.sa_mask, s);
    for (std::size_t i = 0; i < std::size(held); ++i) {
        sigaction(held[i], nullptr, &earlier[i]);
        // A signal ignored by whoever started us (nohup) stays ignored, for the tool too.
        if (earlier[i].sa_handler != SIG_IGN) sigaction(held[i], &hold, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGQUIT, &ignore, &earlier_quit);
}

HeldSignals::~HeldSignals() {
    for (std::size_t i = 0; i < std::size(held); ++i) sigaction(held[i], &earlier[i], nullptr);
    sigaction(SIGQUIT, &earlier_quit, nullptr);
}

int HeldSignals::received() {
    return received_signal.load();
}

void HeldSignals::tool_running(pid_t pid) {
    tool.store(pid);
    const int pending = not_passed.exchange(0);
    if (pid > 0 && pending != 0) kill(pid, pending);
}

void HeldSignals::end_by_received() const {
    const int signal_number = received_signal.load();
    if (signal_number == 0) return;
    std::fflush(nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
}

}  // namespace goby::archivers
