#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace goby::bench {

// The median of several timed runs, in seconds: steadier than a mean beside find(1).
double median_seconds(auto&& run, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// find(1) listing one directory with what a directory search gives: size, time, name.
inline std::string find_listing_command(const std::string& directory) {
    return "find '" + directory + "' -maxdepth 1 -printf '%s %T@ %f\\n' > /dev/null";
}

// find(1) as a benchmark of its own, beside ours.
inline void register_find_benchmark(const std::string& name, const std::string& command) {
    benchmark::RegisterBenchmark(name.c_str(), [command](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
    })->Unit(benchmark::kMillisecond);
}

inline void run_benchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Starts args with /dev/null as its terminal; its status and wait4's figures, which are
// the child's and those of every tool it waited for.
inline int spawn_and_wait(const std::vector<std::string>& args, const char* directory,
                          rusage& usage) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (directory != nullptr) posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

inline long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace goby::bench
