// build_structure over a generated tree of 50,000 directories, against
// `find DIR -type d` on the same tree in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "structures/drive_structure.h"

namespace goby {
namespace {

// 50 top directories of 20 each, each of those with 49 more: 50,050 below the root.
constexpr int top_count = 50, middle_count = 20, leaf_count = 49;

// Pads the number to at least four digits, so name_of('T', 7) gives "T0007" and names with the
// same prefix sort in number order. Sixteen bytes hold the prefix, the longest int with its sign
// and the terminator.
std::string name_of(char prefix, int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%04d", prefix, n);
    return buffer;
}

// Owns one temporary directory tree on the host: the constructor builds it and the destructor
// removes it. Copying is deleted because two owners would both remove the same root.
class GeneratedTree {
  public:
    GeneratedTree() {
        std::string pattern = "/tmp/goby-bench-XXXXXX";
        // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real path
        // afterwards. Without a root there is nothing to measure, hence the abort.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        for (int t = 0; t < top_count; ++t) {
            const std::string top = root_ + "/" + name_of('T', t);
            ::mkdir(top.c_str(), 0755);
            // mkdir creates one level at a time, so each parent is made before its children. The
            // loops make 50 + 50 * 20 + 50 * 20 * 49 directories.
            for (int m = 0; m < middle_count; ++m) {
                const std::string middle = top + "/" + name_of('M', m);
                ::mkdir(middle.c_str(), 0755);
                for (int l = 0; l < leaf_count; ++l) {
                    ::mkdir((middle + "/" + name_of('L', l)).c_str(), 0755);
                }
            }
        }
    }
    ~GeneratedTree() { remove_host_tree(root_); }
    GeneratedTree(const GeneratedTree&) = delete;
    GeneratedTree& operator=(const GeneratedTree&) = delete;

    const std::string& root() const { return root_; }

  private:
    std::string root_;
};

// Wall time of the whole command, including starting the shell and find. Returns 0 when the
// command does not succeed, and that 0 goes into the caller's sum.
double find_seconds(const std::string& root) {
    const std::string command = "find '" + root + "' -type d > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Estimates the memory held by the path list, counting reserved but unfilled slots because it uses
// the vector's capacity.
std::size_t structure_bytes(const Structure& structure) {
    std::size_t bytes = structure.directories.capacity() * sizeof(std::string);
    for (const std::string& path : structure.directories) {
        // A capacity of up to 15 is taken as text kept inside the string object, already counted
        // by sizeof. A capacity of 30 adds 31 bytes, one of them for the terminator.
        if (path.capacity() > 15) bytes += path.capacity() + 1;
    }
    return bytes;
}

void BM_build_structure(benchmark::State& state) {
    // Static, so the tree is built on first entry and reused if the library calls this function
    // again; it is removed at program exit.
    static const GeneratedTree tree;
    find_seconds(tree.root());  // the page cache warm for both
    double scan_total = 0, find_total = 0;
    std::size_t bytes = 0;
    int directories = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new Dos and an empty StructureState for each pass, set up while the timer is paused,
        // so no pass starts from an earlier result.
        Dos dos(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}});
        StructureState structures;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        init_structure(structures, dos, 0);
        build_structure(structures, dos, 0);
        // Timed separately from the library so that the scan can be set against find in the
        // counters; the sum covers just the two calls above.
        scan_total +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        directories = active(structures).directory_count();
        bytes = structure_bytes(active(structures));
        find_total += find_seconds(tree.root());
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["directories"] = directories;
    state.counters["scan_ms"] = scan_total / iterations * 1000;
    state.counters["find_ms"] = find_total / iterations * 1000;
    // Both sums cover the same number of passes, so they divide directly. A zero find time gives 0
    // instead of a division by zero.
    state.counters["ratio"] = find_total > 0 ? scan_total / find_total : 0;
    state.counters["structure_MB"] = static_cast<double>(bytes) / 1e6;
    // Linux reports ru_maxrss in kilobytes. It is the peak of this process so far, not of the scan
    // alone, and the find child is not in it.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_build_structure)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same shape with the directory search answered from memory: what the scan
// itself costs (ordering, duplicates, the list) without the file system.
void BM_scan_in_memory(benchmark::State& state) {
    std::unordered_map<std::string, std::vector<std::string>> tree;
    // This reference stays valid while the loops insert more keys, since rehashing an
    // unordered_map does not move its elements.
    std::vector<std::string>& tops = tree["C:\\"];
    for (int t = 0; t < top_count; ++t) {
        const std::string top = "C:\\" + name_of('T', t) + "\\";
        tops.push_back(name_of('T', t));
        for (int m = 0; m < middle_count; ++m) {
            tree[top].push_back(name_of('M', m));
            const std::string middle = top + name_of('M', m) + "\\";
            for (int l = 0; l < leaf_count; ++l) tree[middle].push_back(name_of('L', l));
        }
    }
    const DirectorySearch search = [&tree](std::string_view pattern, std::uint8_t,
                                           const EntryVisitor& visit) {
        // Keys end in a backslash, so cutting the last character turns a pattern such as
        // "C:\T0003\*" into the key "C:\T0003\". Leaf directories have no key and report no
        // entries, which ends the descent there.
        const auto dir = tree.find(std::string(pattern.substr(0, pattern.size() - 1)));
        if (dir == tree.end()) return;
        for (const std::string& name : dir->second) {
            // A visitor that returns false stops the search at once.
            if (!visit(FoundEntry{name, attr_directory, false})) return;
        }
    };
    for (auto _ : state) benchmark::DoNotOptimize(scan_directory_tree("C:\\", search));
}
BENCHMARK(BM_scan_in_memory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace goby

BENCHMARK_MAIN();
