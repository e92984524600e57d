// GOBY's PKZIP beside plain zip on the same names, side by side in one run: 1,000
// small files, then one file of 200 MB. PKZIP does more (an archive beside the old one,
// a full test of the new one, UTF-8 flags); the ratio shows what that costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

// Runs argv with its output dropped; the time it took, in seconds.
double timed_run(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    rusage usage{};
    if (goby::bench::spawn_and_wait(args, nullptr, usage) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Text that deflates about as source code does.
std::string some_text(std::mt19937& random, std::size_t size) {
    static const char* const words[] = {"archive ", "member ", "return ", "value\n", "name ",
                                        "check\t",  "file ",   "{ }\n",   "0x1f ",   "count "};
    std::string out;
    while (out.size() < size) out += words[random() % 10];
    out.resize(size);
    return out;
}

struct Tree {
    std::string root;
    std::vector<std::string> small_files;
    std::string big_file;
    Tree() {
        char pattern[] = "/tmp/goby-bench-archivers.XXXXXX";
        root = mkdtemp(pattern);
        std::mt19937 random(42);
        std::filesystem::create_directories(root + "/small");
        for (int i = 0; i < 1000; ++i) {
            small_files.push_back(root + "/small/file" + std::to_string(i) + ".txt");
            std::ofstream(small_files.back()) << some_text(random, 500 + random() % 4000);
        }
        big_file = root + "/BIG.DAT";
        std::ofstream big(big_file);
        for (int i = 0; i < 200; ++i) big << some_text(random, 1 << 20);
    }
    ~Tree() { std::filesystem::remove_all(root); }
};

// Each iteration makes a new archive both ways; the counters give the medians.
void side_by_side(benchmark::State& state, const std::string& root,
                  const std::vector<std::string>& files) {
    const std::string programs = GOBY_PROGRAMS_DIR;
    std::vector<double> plain, ours;
    for (auto _ : state) {
        std::filesystem::remove(root + "/PLAIN.ZIP");
        std::filesystem::remove(root + "/OURS.ZIP");
        std::vector<std::string> zip{"zip", "-j", "-nw", root + "/PLAIN.ZIP"};
        std::vector<std::string> pkzip{programs + "/pkzip", root + "/OURS.ZIP"};
        zip.insert(zip.end(), files.begin(), files.end());
        pkzip.insert(pkzip.end(), files.begin(), files.end());
        plain.push_back(timed_run(zip));
        ours.push_back(timed_run(pkzip));
    }
    std::sort(plain.begin(), plain.end());
    std::sort(ours.begin(), ours.end());
    state.counters["zip_s"] = plain[plain.size() / 2];
    state.counters["pkzip_s"] = ours[ours.size() / 2];
    state.counters["x_zip"] = ours[ours.size() / 2] / plain[plain.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const Tree tree;
    benchmark::RegisterBenchmark(
        "pkzip_beside_zip_1000_small_files",
        [&](benchmark::State& state) { side_by_side(state, tree.root, tree.small_files); })
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "pkzip_beside_zip_one_200_MB_file",
        [&](benchmark::State& state) { side_by_side(state, tree.root, {tree.big_file}); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    goby::bench::run_benchmarks(argc, argv);
}
