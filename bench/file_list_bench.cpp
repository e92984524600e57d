// read_directory over 100,000 files (the ordering and the running count), beside
// find(1) reading the same names, sizes and times from the same directory; F2 there
// and back; Alt-F6 of every one of them against a full mark list.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "filelist/batch_marking.h"
#include "filelist/file_list.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"

namespace {

constexpr int file_count = 100000;

// Short names under a few extensions, so the extension ordering has long runs of ties,
// and a share of long names that need aliases.
struct BenchTree {
    goby::ScratchDos scratch;
    BenchTree() {
        const char* extensions[] = {"txt", "dat", "c", "h", "zip", ""};
        for (int i = 0; i < file_count; ++i) {
            const std::string base =
                i % 10 == 0 ? "long file name " + std::to_string(i) : "f" + std::to_string(i);
            const std::string ext = extensions[i % 6];
            const std::string name = scratch.root() + "/" + base + (ext.empty() ? "" : "." + ext);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
};

struct Reader {
    explicit Reader(goby::Dos& dos) : machine(dos), screen(machine) {
        goby::init_screen(screen);
        machine.set_text_mode();
    }
    int read() {
        goby::clear_file_list(files);
        goby::read_directory(files, screen, "C:\\");
        return files.files_found;
    }
    goby::HeadlessMachine machine;
    goby::Screen screen;
    goby::FileListState files;
};

int scan(goby::Dos& dos) {
    goby::SearchRec rec;
    int count = 0;
    for (int code = dos.find_first("C:\\*.*", goby::attr_archive, rec); code == goby::dos_ok;
         code = dos.find_next(rec)) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    BenchTree tree;
    Reader reader(tree.scratch.dos());
    // Peak memory, split: what the DOS view's search itself takes (its directory table
    // and the search snapshot), then what the read adds on top of that.
    const long start_kib = goby::bench::peak_kib();
    scan(tree.scratch.dos());
    const long scanned_kib = goby::bench::peak_kib();
    const int found = reader.read();
    const long read_kib = goby::bench::peak_kib();

    const std::string command = goby::bench::find_listing_command(tree.scratch.root());
    benchmark::RegisterBenchmark("read_directory_100k_files", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(reader.read());
        state.counters["files"] = reader.read();
    })->Unit(benchmark::kMillisecond);
    goby::bench::register_find_benchmark("find_1_over_100k_files", command);
    // The same entries sorted by extension and back by name where they stand.
    benchmark::RegisterBenchmark("resort_twice_100k_files", [&](benchmark::State& state) {
        for (auto _ : state) {
            goby::put_in_order(reader.files.list, goby::sort_by_extension);
            goby::put_in_order(reader.files.list, goby::sort_by_name);
        }
    })->Unit(benchmark::kMillisecond);
    // Each file found is looked up among 300 marks in spellings of their own; the last
    // 150 name files of the directory and are removed.
    benchmark::RegisterBenchmark("unmark_batch_100k_files_300_marks", [&](benchmark::State& state) {
        goby::FileListState& files = reader.files;
        for (auto _ : state) {
            state.PauseTiming();
            files.marks = {};
            for (int i = 0; i < goby::mark_capacity; ++i) {
                const std::string name =
                    "f" + std::to_string(i * 6 + 1) + (i < 150 ? ".x" : ".dat");
                goby::add_mark(files.marks, name, i % 2 == 0 ? "c:" : "C:\\");
            }
            reader.machine.push_keys({{28, 13}, {28, 13}});
            state.ResumeTiming();
            goby::unmark_batch(reader.screen, files, "C:\\", 1);
        }
        state.counters["marks_left"] = files.marks.mark_count;
    })->Unit(benchmark::kMillisecond);
    goby::bench::run_benchmarks(argc, argv);

    const double ours = goby::bench::median_seconds([&] { reader.read(); }, 7);
    const double find = goby::bench::median_seconds([&] { (void)std::system(command.c_str()); }, 7);
    std::printf("read_directory: %d files, %.1f ms; find(1): %.1f ms; ratio %.2f (goal <= 2)\n",
                found, ours * 1000, find * 1000, ours / find);
    std::printf(
        "peak memory: %.1f MB for the process (goal <= 40 MB): %.1f MB for the bare "
        "search, %.1f MB more for the file list\n",
        static_cast<double>(read_kib) / 1024, static_cast<double>(scanned_kib - start_kib) / 1024,
        static_cast<double>(read_kib - scanned_kib) / 1024);
    return 0;
}
