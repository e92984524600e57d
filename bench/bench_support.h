#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

inline long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace goby::bench
