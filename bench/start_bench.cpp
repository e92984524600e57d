// GOBY started as a user starts it, on a pseudo-terminal of 80 x 25, in a generated
// directory, beside ls -U (the names alone) and find (the names and a stat of each) on
// the same directory in the same run: the time to the first page with the count shown,
// the time until it takes keys, its peak memory, the bytes it writes for one bar move and
// one page turn, and its CPU time while idle. nnn, started the same way on the same
// directory, gives the peak memory of another file manager's list. Then the same start
// in a tree of 50,000 directories, whose structure is scanned before keys are taken,
// beside find -type d.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/terminal_screen.h"
#include "platform/dos/scratch_dos.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string make_temporary_directory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/goby-start-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("goby_bench_start: mkdtemp");
        std::exit(1);
    }
    return pattern;
}

void make_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Short names under a few extensions with every tenth a long one, as a working
// directory has them; or long names only, each needing a ~N alias (under four
// extensions: one alias basis has room for 999,999 names).
void fill_directory(const std::string& dir, int count, bool long_names) {
    const char* extensions[] = {"txt", "dat", "c", "h", "zip", ""};
    const char* long_extensions[] = {"text", "data", "note", "mail"};
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (long_names) {
            name = "long file name " + std::to_string(i) + "." + long_extensions[i % 4];
        } else {
            const std::string ext = extensions[i % 6];
            name = (i % 10 == 0 ? "long file name " : "f") + std::to_string(i) +
                   (ext.empty() ? "" : "." + ext);
        }
        make_file(dir + "/" + name);
    }
}

// Whether the file system under dir can take count more files with room to spare.
bool room_for(const std::string& dir, long count) {
    struct statvfs fs {};
    if (statvfs(dir.c_str(), &fs) != 0) return false;
    const double free_bytes = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
    return static_cast<long>(fs.f_favail) > 4 * count && free_bytes > 2e9;
}

double command_seconds(const std::string& command, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        times.push_back(seconds_since(start));
    }
    return median(times);
}

long process_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime field 14 and stime field 15.
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) utime = std::stol(field);
        if (k == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// The GOBY built beside this benchmark, or another given in GOBY_BENCH_PROGRAM (an
// older build, to compare).
const char* program() {
    const char* other = std::getenv("GOBY_BENCH_PROGRAM");
    return other != nullptr && other[0] != '\0' ? other : GOBY_PROGRAM;
}

struct StartFigures {
    bool started = false;
    double first_page = 0;  // seconds to the first page with the whole count
    double ready = 0;       // seconds until the key hint is shown
    long peak_kib = 0;      // the highest of the runs
    std::vector<long> run_peaks_kib;
    std::size_t bar_move_bytes = 0;
    std::size_t page_turn_bytes = 0;
    long idle_ticks = -1;  // CPU ticks over one idle second
};

long peak_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
}

// nnn, the file manager the list is compared with; empty when the host has none.
std::string nnn_program() {
    for (const char* path : {"/usr/bin/nnn", "/usr/local/bin/nnn"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return {};
}

enum class Program { goby, nnn };

// GOBY, or nnn, started in directory on a pseudo-terminal of its own. Each keeps what
// it writes under state, away from the user's own files.
class ProgramOnTerminal {
  public:
    ProgramOnTerminal(const std::string& directory, const std::string& state, Program which) {
        winsize size{};
        size.ws_row = goby::bench::TerminalScreen::rows;
        size.ws_col = goby::bench::TerminalScreen::columns;
        const std::string nnn = nnn_program();
        start_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("PWD", directory.c_str(), 1);
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            unsetenv("NO_COLOR");
            if (which == Program::nnn) {
                setenv("HOME", state.c_str(), 1);
                setenv("XDG_CONFIG_HOME", state.c_str(), 1);
                for (const char* name : {"NNN_OPTS", "NNN_BMS", "NNN_PLUG", "NNN_COLORS",
                                         "NNN_FCOLORS", "NNN_TRASH", "NNN_FIFO"})
                    unsetenv(name);
                execl(nnn.c_str(), nnn.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            unsetenv("GOBY_SOUND");
            execl(program(), program(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ProgramOnTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    ProgramOnTerminal(const ProgramOnTerminal&) = delete;
    ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const goby::bench::TerminalScreen& screen() const { return screen_; }

    // Reads until done() holds, up to timeout_s; the seconds since the start then, or -1.
    template <typename Done>
    double read_until(Done done, double timeout_s) {
        while (!done()) {
            if (seconds_since(start_) > timeout_s || read_some(100) < 0) return -1;
        }
        return seconds_since(start_);
    }
    // Reads until nothing comes for quiet_ms; the bytes read.
    std::size_t read_until_quiet(int quiet_ms) {
        std::size_t total = 0;
        for (long n; (n = read_some(quiet_ms)) > 0;) total += static_cast<std::size_t>(n);
        return total;
    }
    void send(const std::string& keys) {
        if (::write(master_, keys.data(), keys.size()) < 0) std::perror("write");
    }
    // Ends the program and gives its peak memory in KiB: the high-water mark of the
    // program itself, not of the copy of this process it was started from.
    long end() {
        const long peak = peak_kib(pid_);
        kill(pid_, SIGTERM);
        read_until_quiet(200);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return peak;
    }

  private:
    // Bytes read, 0 when nothing came within timeout_ms, -1 at the end of the output.
    long read_some(int timeout_ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0) return 0;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return -1;
        screen_.take(std::string_view(buffer, static_cast<std::size_t>(n)));
        return n;
    }

    Clock::time_point start_;
    pid_t pid_ = -1;
    int master_ = -1;
    goby::bench::TerminalScreen screen_;
};

// The count of files shown at column 66 of row 4, and the last row of the third panel
// filled: the first page is on the screen.
bool first_page_shown(const goby::bench::TerminalScreen& screen, int count) {
    const std::string digits = std::to_string(count);
    if (screen.text(4, 66, static_cast<int>(digits.size())) != digits) return false;
    if (count < 51) return true;
    const std::string last = screen.text(24, 54, 25);
    return last.find_first_not_of(' ') != std::string::npos;
}

StartFigures start_goby(const std::string& directory, const std::string& state, int count,
                        bool keys) {
    StartFigures figures;
    ProgramOnTerminal goby(directory, state, Program::goby);
    if (!goby.started()) return figures;
    const auto& screen = goby.screen();
    figures.first_page = goby.read_until([&] { return first_page_shown(screen, count); }, 120);
    figures.ready = goby.read_until([&] { return screen.contains("Execute"); }, 120);
    if (figures.first_page < 0 || figures.ready < 0) {
        std::fprintf(stderr, "goby_bench_start: GOBY did not show the page of %s\n",
                     directory.c_str());
        return figures;
    }
    figures.started = true;
    goby.read_until_quiet(200);
    if (keys) {
        const long before = process_ticks(goby.pid());
        goby.read_until_quiet(1000);
        figures.idle_ticks = process_ticks(goby.pid()) - before;
        goby.send("\x1b[B");  // Down: the bar one row on
        figures.bar_move_bytes = goby.read_until_quiet(300);
        goby.send("\x1b[6~");  // PgDn: the next page
        figures.page_turn_bytes = goby.read_until_quiet(300);
    }
    figures.peak_kib = goby.end();
    return figures;
}

// The medians of several starts, and the highest peak of them.
StartFigures summarised(const std::vector<StartFigures>& runs) {
    std::vector<double> first, ready;
    std::vector<long> peaks;
    for (const StartFigures& run : runs) {
        if (!run.started) return run;
        first.push_back(run.first_page);
        ready.push_back(run.ready);
        peaks.push_back(run.peak_kib);
    }
    StartFigures out = runs.front();
    out.first_page = median(first);
    out.ready = median(ready);
    out.peak_kib = *std::max_element(peaks.begin(), peaks.end());
    out.run_peaks_kib = peaks;
    return out;
}

// The median of several starts after one that warms the caches and the alias store.
StartFigures median_start(const std::string& directory, const std::string& state, int count,
                          int rounds) {
    start_goby(directory, state, count, false);
    std::vector<StartFigures> runs;
    for (int i = 0; i < rounds; ++i) runs.push_back(start_goby(directory, state, count, i == 0));
    return summarised(runs);
}

// nnn's peak once it shows the first entry of its list ("1/COUNT" at the foot), in
// KiB; -1 when it did not start.
long nnn_peak_kib(const std::string& directory, const std::string& state) {
    ProgramOnTerminal nnn(directory, state, Program::nnn);
    if (!nnn.started()) return -1;
    const auto& screen = nnn.screen();
    const auto listed = [&] {
        const std::string foot = screen.text(goby::bench::TerminalScreen::rows, 1, 3);
        return foot.size() == 3 && foot.starts_with("1/") && foot[2] >= '0' && foot[2] <= '9';
    };
    if (nnn.read_until(listed, 120) < 0) return -1;
    nnn.read_until_quiet(200);
    return nnn.end();
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

struct ListingFigures {
    double ls = 0, find = 0;
    StartFigures goby;
    std::vector<long> nnn_peaks_kib;  // one for each of GOBY's runs
};

ListingFigures measure_listing(const std::string& dir, const std::string& state, int count,
                               int rounds) {
    ListingFigures f;
    const std::string ls = "ls -U " + quoted(dir) + " > /dev/null";
    const std::string find =
        "find " + quoted(dir) + " -maxdepth 1 -printf '%s %T@ %f\\n' > /dev/null";
    command_seconds(find, 1);  // the page cache warm for all
    f.ls = command_seconds(ls, rounds);
    f.find = command_seconds(find, rounds);
    // Each start of GOBY beside one of nnn, after one of each that warms the caches and
    // the alias store: a load on the machine weighs on both alike.
    const bool with_nnn = !nnn_program().empty() && nnn_peak_kib(dir, state) >= 0;
    start_goby(dir, state, count, false);
    std::vector<StartFigures> runs;
    for (int i = 0; i < rounds; ++i) {
        runs.push_back(start_goby(dir, state, count, i == 0));
        if (with_nnn) f.nnn_peaks_kib.push_back(nnn_peak_kib(dir, state));
    }
    f.goby = summarised(runs);
    return f;
}

double mib(long kib) {
    return static_cast<double>(kib) / 1024;
}

void print_peaks(const char* who, const std::vector<long>& peaks_kib) {
    std::printf("  %-35s", who);
    for (const long peak : peaks_kib) std::printf(" %.1f", mib(peak));
    std::printf(" MB\n");
}

void print_listing(const char* title, int count, const ListingFigures& f) {
    const double page = f.goby.first_page;
    std::printf("%s (%d files, warm, median):\n", title, count);
    std::printf("  ls -U                              %8.1f ms\n", f.ls * 1000);
    std::printf("  find -maxdepth 1 -printf           %8.1f ms\n", f.find * 1000);
    if (!f.goby.started) {
        std::printf("  GOBY: did not start\n");
        return;
    }
    std::printf(
        "  GOBY start to first page and count %8.1f ms  ratio %.2f to find (goal <= 0.9), "
        "%.2f to ls -U (goal <= 2.5)\n",
        page * 1000, page / f.find, page / f.ls);
    std::printf("  GOBY start until it takes keys     %8.1f ms\n", f.goby.ready * 1000);
    std::printf("  GOBY peak memory                   %8.1f MB, %.0f bytes a file (highest run)\n",
                mib(f.goby.peak_kib), static_cast<double>(f.goby.peak_kib) * 1024 / count);
    const auto nnn_failed = std::find(f.nnn_peaks_kib.begin(), f.nnn_peaks_kib.end(), -1);
    if (f.nnn_peaks_kib.empty() || nnn_failed != f.nnn_peaks_kib.end()) {
        std::printf("  nnn: not installed or did not start\n");
    } else {
        const long nnn = *std::max_element(f.nnn_peaks_kib.begin(), f.nnn_peaks_kib.end());
        std::printf(
            "  nnn peak memory                    %8.1f MB, %.0f bytes a file; GOBY's ratio "
            "%.2f (goal <= 1)\n",
            mib(nnn), static_cast<double>(nnn) * 1024 / count,
            static_cast<double>(f.goby.peak_kib) / static_cast<double>(nnn));
    }
    print_peaks("GOBY peak of each run", f.goby.run_peaks_kib);
    if (!f.nnn_peaks_kib.empty()) print_peaks("nnn peak of each run", f.nnn_peaks_kib);
    if (f.goby.idle_ticks >= 0) {
        std::printf(
            "  bar move %zu bytes, page turn %zu bytes; CPU while idle for 1 s: %ld ticks\n",
            f.goby.bar_move_bytes, f.goby.page_turn_bytes, f.goby.idle_ticks);
    }
}

// 50 directories of 20 of 49: 50,050 below the root, and one file to list.
void fill_tree(const std::string& root) {
    char name[64];
    for (int t = 0; t < 50; ++t) {
        std::snprintf(name, sizeof name, "/T%04d", t);
        const std::string top = root + name;
        ::mkdir(top.c_str(), 0755);
        for (int m = 0; m < 20; ++m) {
            std::snprintf(name, sizeof name, "/M%04d", m);
            const std::string middle = top + name;
            ::mkdir(middle.c_str(), 0755);
            for (int l = 0; l < 49; ++l) {
                std::snprintf(name, sizeof name, "/L%04d", l);
                ::mkdir((middle + name).c_str(), 0755);
            }
        }
    }
    make_file(root + "/README.TXT");
}

}  // namespace

// 100,000 long names and, where the disk has room, 1,000,000: how the start grows.
void measure_long_names(const std::string& base, const std::string& state) {
    constexpr int small = 100000, large = 1000000;
    const std::string long_small = base + "/long100k";
    ::mkdir(long_small.c_str(), 0755);
    fill_directory(long_small, small, true);
    const ListingFigures long_f = measure_listing(long_small, state, small, 5);
    print_listing("A directory of long names", small, long_f);

    if (room_for(base, large)) {
        const std::string long_large = base + "/long1m";
        ::mkdir(long_large.c_str(), 0755);
        fill_directory(long_large, large, true);
        const ListingFigures f = measure_listing(long_large, state, large, 10);
        print_listing("A directory of long names", large, f);
        if (f.goby.started && long_f.goby.started) {
            const double growth = f.goby.first_page / long_f.goby.first_page;
            const double n_log_n = 10.0 * std::log(1e6) / std::log(1e5);
            std::printf(
                "  growth from 100,000 to 1,000,000 long names: %.1f x (n log n: %.1f x); "
                "goal <= 160 bytes a file\n",
                growth, n_log_n);
        }
        goby::remove_host_tree(long_large);
    } else {
        std::printf("No room for 1,000,000 files under %s: left out\n", base.c_str());
    }
}

// --quick: the first directory and the tree only. --directory DIR COUNT [RUNS]: the start
// in a directory of one's own, which shows COUNT files, RUNS times (5 unless given).
int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("GOBY on a pseudo-terminal of 80 x 25: %s\n", program());
    const std::string base = make_temporary_directory();
    const std::string state = base + "/state";
    ::mkdir(state.c_str(), 0700);
    if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "--directory") {
        const int count = std::atoi(argv[3]);
        const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 5;
        print_listing(argv[2], count, measure_listing(argv[2], state, count, runs));
        goby::remove_host_tree(base);
        return 0;
    }
    constexpr int small = 100000;

    const std::string mixed = base + "/mixed";
    ::mkdir(mixed.c_str(), 0755);
    fill_directory(mixed, small, false);
    print_listing("A directory of short and long names", small,
                  measure_listing(mixed, state, small, 5));

    if (!quick) measure_long_names(base, state);

    const std::string tree = base + "/tree";
    ::mkdir(tree.c_str(), 0755);
    fill_tree(tree);
    const std::string find_dirs = "find " + quoted(tree) + " -type d > /dev/null";
    command_seconds(find_dirs, 1);
    const double find_s = command_seconds(find_dirs, 5);
    const StartFigures scan = median_start(tree, state, 1, 5);
    std::printf("A tree of 50,050 directories (warm, median):\n");
    std::printf("  find -type d                       %8.1f ms\n", find_s * 1000);
    if (scan.started) {
        std::printf(
            "  GOBY start until it takes keys     %8.1f ms (first page %.1f ms, then the "
            "structure scan), ratio %.2f to find\n",
            scan.ready * 1000, scan.first_page * 1000, scan.ready / find_s);
        std::printf("  GOBY peak memory                   %8.1f MB\n",
                    static_cast<double>(scan.peak_kib) / 1024);
    }
    goby::remove_host_tree(base);
    return 0;
}
