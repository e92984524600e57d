// Find first/next over a directory of 100,000 files, beside find(1) on the same
// directory: find reads the same names, sizes and times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "platform/dos.h"
#include "platform/scratch_dos.h"

namespace {

constexpr int file_count = 100000;

struct BenchTree {
    goby::ScratchDos scratch;
    BenchTree() {
        for (int i = 0; i < file_count; ++i) {
            const std::string name = scratch.root() + "/file_" + std::to_string(i) + ".dat";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
};

int scan(goby::Dos& dos) {
    goby::SearchRec rec;
    int count = 0;
    for (int code = dos.find_first("C:\\*.*", goby::attr_archive, rec); code == goby::dos_ok;
         code = dos.find_next(rec))
        ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    BenchTree tree;
    goby::Dos& dos = tree.scratch.dos();
    const std::string command = goby::bench::find_listing_command(tree.scratch.root());
    benchmark::RegisterBenchmark("find_next_over_100k_files", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(scan(dos));
        state.counters["files"] = scan(dos);
    })->Unit(benchmark::kMillisecond);
    goby::bench::register_find_benchmark("find_1_over_100k_files", command);
    goby::bench::run_benchmarks(argc, argv);
    // The ratio of the two, measured back to back in this run (goal: at most 1.5).
    const double ours = goby::bench::median_seconds([&] { scan(dos); }, 7);
    const double find = goby::bench::median_seconds([&] { std::system(command.c_str()); }, 7);
    std::printf("find first/next: %.1f ms, find(1): %.1f ms, ratio %.2f (goal <= 1.5)\n",
                ours * 1000, find * 1000, ours / find);
    return 0;
}
