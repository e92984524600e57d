// Every archiver program on one large archive beside the host tool that does the same,
// on the same archive where it reads one:
// the time and the peak memory of each run (the largest resident set of the program and
// the tools it waits for). The data is a tar-like mix of the host's text and binaries,
// GOBY_BENCH_ARCHIVE_MB megabytes of it (512 unless set; 4096 for the 4 GB figures), in a
// directory under TMPDIR that goes with the benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

// A child's peak counts the memory of the process it was spawned from, so each run is
// measured from a fresh image of this program (`--measure FILE DIR ARGS...`), which is
// small, and which writes the peak in KiB to FILE.
int measure(int argc, char** argv) {
    rusage usage{};
    const int status = goby::bench::spawn_and_wait({argv + 4, argv + argc}, argv[3], usage);
    std::ofstream(argv[2]) << usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

Outcome measured_run(const std::vector<std::string>& args, const fs::path& directory) {
    const fs::path figure = directory.parent_path() / "peak.kib";
    std::vector<std::string> wrapped{"/proc/self/exe", "--measure", figure, directory};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    Outcome outcome;
    rusage ignored{};
    const auto start = std::chrono::steady_clock::now();
    const int status = goby::bench::spawn_and_wait(wrapped, nullptr, ignored);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long kib = 0;
    std::ifstream(figure) >> kib;
    outcome.peak_mb = static_cast<double>(kib) / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.ok) std::fprintf(stderr, "%s %s failed\n", args[0].c_str(), args[1].c_str());
    return outcome;
}

std::uint64_t archive_bytes() {
    const char* mb = std::getenv("GOBY_BENCH_ARCHIVE_MB");
    return (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 512) << 20;
}

// The host's programs and documents, one after another until the size is reached.
void write_data(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<fs::path> sources;
    for (const char* root : {"/usr/bin", "/usr/share/doc", "/usr/include"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error)) sources.push_back(*it);
            if (sources.size() > 20000) break;
        }
    }
    std::uint64_t written = 0;
    std::string block;
    for (std::size_t i = 0; written < bytes && !sources.empty(); ++i) {
        std::ifstream in(sources[i % sources.size()], std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        block = content.str();
        if (block.size() > bytes - written) block.resize(bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
    }
}

struct Workspace {
    fs::path root;
    Workspace() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/goby-big-XXXXXX";
        root = ::mkdtemp(pattern.data());
        write_data(root / "DATA.TAR", archive_bytes());
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A fresh directory for one run's output.
    fs::path fresh(const std::string& name) const {
        std::error_code ignored;
        fs::remove_all(root / name, ignored);
        fs::create_directories(root / name);
        return root / name;
    }
};

struct Step {
    std::string name;
    std::vector<std::string> ours;
    std::vector<std::string> host;  // empty: no host tool does it
    std::string output;             // a directory the step unpacks into, made afresh
};

// Each program: write, test, list, unpack; the archives of one step feed the next.
std::vector<Step> steps(const std::string& programs) {
    const auto own = [&](const std::string& name) { return programs + "/" + name; };
    return {
        {"PKZIP_add", {own("pkzip"), "A.ZIP", "DATA.TAR"}, {"zip", "-q", "H.ZIP", "DATA.TAR"}, ""},
        {"PKUNZIP_test", {own("pkunzip"), "-t", "A.ZIP"}, {"unzip", "-tq", "A.ZIP"}, ""},
        {"PKUNZIP_list", {own("pkunzip"), "-v", "A.ZIP"}, {"unzip", "-v", "A.ZIP"}, ""},
        {"PKUNZIP_unpack",
         {own("pkunzip"), "A.ZIP", "OUT"},
         {"unzip", "-q", "A.ZIP", "-d", "OUT"},
         "OUT"},
        {"ARC_add", {own("arc"), "a", "A.ARC", "DATA.TAR"}, {"arc", "a", "H.ARC", "DATA.TAR"}, ""},
        {"ARC_test", {own("arc"), "t", "A.ARC"}, {"arc", "t", "A.ARC"}, ""},
        {"ARC_list", {own("arc"), "v", "A.ARC"}, {"arc", "v", "A.ARC"}, ""},
        {"ARC_unpack", {own("arc"), "x", "A.ARC", "OUT"}, {"arc", "x", "../A.ARC"}, "OUT"},
        {"PKPAK_add", {own("pkpak"), "-l", "A.PAK", "DATA.TAR"}, {}, ""},
        {"PKUNPAK_test", {own("pkunpak"), "-t", "A.PAK"}, {"arc", "t", "A.PAK"}, ""},
        {"PKUNPAK_list", {own("pkunpak"), "-v", "A.PAK"}, {"arc", "v", "A.PAK"}, ""},
        {"PKUNPAK_unpack", {own("pkunpak"), "A.PAK", "OUT"}, {"arc", "x", "../A.PAK"}, "OUT"},
        {"ZOO_add", {own("zoo"), "a", "A.ZOO", "DATA.TAR"}, {}, ""},
        {"ZOO_test", {own("zoo"), "t", "A.ZOO"}, {}, ""},
        {"ZOO_list", {own("zoo"), "v", "A.ZOO"}, {}, ""},
        {"ZOO_unpack", {own("zoo"), "x", "A.ZOO", "OUT"}, {}, "OUT"},
        {"LHA_add", {own("lha"), "a", "A.LZH", "DATA.TAR"}, {}, ""},
        {"LHA_test", {own("lha"), "t", "A.LZH"}, {"lhasa", "t", "A.LZH"}, ""},
        {"LHA_list", {own("lha"), "v", "A.LZH"}, {"lhasa", "v", "A.LZH"}, ""},
        {"LHA_unpack", {own("lha"), "e", "A.LZH", "OUT"}, {"lhasa", "xq", "../A.LZH"}, "OUT"},
    };
}

void run_step(benchmark::State& state, const Workspace& work, const Step& step) {
    Outcome ours;
    Outcome host;
    for (auto _ : state) {
        fs::path where = work.root;
        if (!step.output.empty()) work.fresh(step.output);
        ours = measured_run(step.ours, where);
        if (!step.host.empty()) {
            // lhasa and arc unpack into where they run; unzip names its directory.
            if (!step.output.empty()) where = work.fresh(step.output);
            if (step.host[0] != "lhasa" && step.host[0] != "arc") where = work.root;
            host = measured_run(step.host, where);
        }
    }
    state.counters["peak_MB"] = ours.peak_mb;
    state.counters["seconds"] = ours.seconds;
    state.counters["MB_per_s"] = static_cast<double>(archive_bytes() >> 20) / ours.seconds;
    if (!step.host.empty()) {
        state.counters["host_peak_MB"] = host.peak_mb;
        state.counters["host_seconds"] = host.seconds;
        state.counters["x_host"] = ours.seconds / host.seconds;
    }
    if (!ours.ok) state.SkipWithError("the program failed");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--measure") return measure(argc, argv);
    const Workspace work;
    for (const Step& step : steps(GOBY_PROGRAMS_DIR)) {
        benchmark::RegisterBenchmark(
            step.name.c_str(),
            [&work, step](benchmark::State& state) { run_step(state, work, step); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    goby::bench::run_benchmarks(argc, argv);
}
