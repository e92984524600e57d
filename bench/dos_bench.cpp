// Find first/next over a directory of 100,000 files, beside find(1) on the same
// directory: find reads the same names, sizes and times. Then a directory of 100,000
// long names, each needing a ~N alias: a run's first read, which builds the directory's
// table, without the alias store, with a store to write (the first run), and with the
// store of an earlier run to read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace {

constexpr int file_count = 100000;

void make_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

struct BenchTree {
    goby::ScratchDos scratch;
    explicit BenchTree(bool long_names) {
        for (int i = 0; i < file_count; ++i) {
            const std::string name = long_names ? "long file name " + std::to_string(i) + ".text"
                                                : "file_" + std::to_string(i) + ".dat";
            make_file(scratch.root() + "/" + name);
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

// A run's first read of the directory: a Dos of its own, as a new start has.
int first_read(const std::string& root, const std::string& state = {}) {
    goby::Dos dos(goby::DosSetup{{{'C', root}}, root, {}, {}, state});
    return scan(dos);
}

}  // namespace

int main(int argc, char** argv) {
    BenchTree tree(false);
    BenchTree long_tree(true);
    goby::Dos& dos = tree.scratch.dos();
    const std::string command = goby::bench::find_listing_command(tree.scratch.root());
    benchmark::RegisterBenchmark("find_next_over_100k_files", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(scan(dos));
        state.counters["files"] = scan(dos);
    })->Unit(benchmark::kMillisecond);
    goby::bench::register_find_benchmark("find_1_over_100k_files", command);
    const std::string long_root = long_tree.scratch.root();
    benchmark::RegisterBenchmark("first_read_100k_long_names", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(first_read(long_root));
        state.counters["files"] = first_read(long_root);
    })->Unit(benchmark::kMillisecond);
    // The state directory beside the tree, on the same file system.
    const std::string state_root = long_root + "/.state";
    const std::string store = state_root + "/goby";
    benchmark::RegisterBenchmark("first_run_100k_long_names_writes_store", [&](benchmark::State&
                                                                                   state) {
        for (auto _ : state) {
            state.PauseTiming();
            goby::remove_host_tree(store);
            state.ResumeTiming();
            benchmark::DoNotOptimize(first_read(long_root, state_root));
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("next_run_100k_long_names_reads_store", [&](benchmark::State&
                                                                                 state) {
        first_read(long_root, state_root);
        for (auto _ : state) benchmark::DoNotOptimize(first_read(long_root, state_root));
    })->Unit(benchmark::kMillisecond);
    goby::Dos& long_dos = long_tree.scratch.dos();
    benchmark::RegisterBenchmark("find_next_over_100k_long_names", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(scan(long_dos));
    })->Unit(benchmark::kMillisecond);
    const std::string long_command = goby::bench::find_listing_command(long_root);
    goby::bench::register_find_benchmark("find_1_over_100k_long_names", long_command);
    goby::bench::run_benchmarks(argc, argv);
    // The ratio of the two, measured back to back in this run (goal: at most 1.5).
    const double ours = goby::bench::median_seconds([&] { scan(dos); }, 7);
    const double find = goby::bench::median_seconds([&] { std::system(command.c_str()); }, 7);
    std::printf("find first/next: %.1f ms, find(1): %.1f ms, ratio %.2f (goal <= 1.5)\n",
                ours * 1000, find * 1000, ours / find);
    const double first = goby::bench::median_seconds([&] { first_read(long_root); }, 7);
    const double writing = goby::bench::median_seconds(
        [&] {
            goby::remove_host_tree(store);
            first_read(long_root, state_root);
        },
        7);
    const double reading =
        goby::bench::median_seconds([&] { first_read(long_root, state_root); }, 7);
    const double again = goby::bench::median_seconds([&] { scan(long_dos); }, 7);
    const double long_find =
        goby::bench::median_seconds([&] { std::system(long_command.c_str()); }, 7);
    std::printf(
        "long names: first read %.1f ms, again %.1f ms, find(1): %.1f ms, ratios %.2f and %.2f "
        "(goal <= 1.5 again)\n",
        first * 1000, again * 1000, long_find * 1000, first / long_find, again / long_find);
    std::printf(
        "long names with the alias store: first run (writes it) %.1f ms, next run (reads it) "
        "%.1f ms; ratios to find(1) %.2f and %.2f\n",
        writing * 1000, reading * 1000, writing / long_find, reading / long_find);
    return 0;
}
