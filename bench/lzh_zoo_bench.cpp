// GOBY's LZH and ZOO writers beside the tools they replace or are measured against, on a
// mixed corpus the benchmark makes (text, C++ source, already compressed data, a
// binary): the LZH archive's size beside jlha's -lh5- archive (gzip -9 of each file
// beside, for scale), ZOO's LZW members beside compress -b 13 member by member, 20
// per-file LHA runs as F9 makes them beside the same 20 jlha runs, and -lh5- over 200 MB.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/lh5.h"
#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/zoo_lzw.h"
#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spill(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool has_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::uint64_t size_of(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The corpus, in a directory of its own that goes with the benchmark.
struct Corpus {
    fs::path dir;
    std::vector<std::string> names;

    Corpus() {
        char pattern[] = "/tmp/goby-lzh-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        std::mt19937 random(1);
        static const char* const words[] = {
            "archive", "the", "of",     "member", "window", "and", "directory", "DOS", "file",
            "a",       "to",  "marked", "name",   "\r\n",   "is",  "in",        "GOBY"};
        std::string text;
        while (text.size() < 1000000) text += std::string(words[random() % 17]) + " ";
        add("TEXT.TXT", text);
        std::string source;
        for (const auto& entry : fs::recursive_directory_iterator(GOBY_SOURCE_DIR "/src"))
            if (entry.path().extension() == ".cpp") source += slurp(entry.path());
        add("SOURCE.CPP", source.substr(0, 1500000));
        add("PACKED.LZH", goby::archivers::lh5_encode(source));  // already compressed
        add("PROGRAM.BIN", slurp("/proc/self/exe").substr(0, 1500000));
    }
    ~Corpus() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void add(const std::string& name, const std::string& bytes) {
        spill(dir / name, bytes);
        names.push_back(name);
    }
    std::string files() const {
        std::string out;
        for (const std::string& name : names) out += " " + name;
        return out;
    }
    int run(const std::string& command, const std::string& output = "/dev/null") const {
        return std::system(
            ("cd '" + dir.string() + "' && " + command + " >" + output + " 2>/dev/null").c_str());
    }
};

const Corpus& corpus() {
    static const Corpus made;
    return made;
}

const std::string programs = GOBY_PROGRAMS_DIR;

void LzhSizeBesideJlha(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        fs::remove(c.dir / "GOBY.LZH");
        fs::remove(c.dir / "JLHA.LZH");
        c.run(programs + "/lha a GOBY.LZH" + c.files());
        if (has_tool("jlha")) c.run("jlha ao5 JLHA.LZH" + c.files());
    }
    std::uint64_t gzip = 0;
    for (const std::string& name : c.names) {
        c.run("gzip -9 -c '" + name + "'", "GZ.OUT");
        gzip += size_of(c.dir / "GZ.OUT");
    }
    const double ours = static_cast<double>(size_of(c.dir / "GOBY.LZH"));
    const double jlha = static_cast<double>(size_of(c.dir / "JLHA.LZH"));
    state.counters["goby_bytes"] = ours;
    state.counters["jlha_bytes"] = jlha;
    state.counters["gzip9_bytes"] = static_cast<double>(gzip);
    state.counters["goby_per_jlha"] = jlha > 0 ? ours / jlha : 0;
}

void ZooSizeBesideCompress(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        fs::remove(c.dir / "GOBY.ZOO");
        c.run(programs + "/zoo a GOBY.ZOO" + c.files());
    }
    const goby::archivers::FileBytes archive((c.dir / "GOBY.ZOO").string());
    goby::archivers::ZooReader reader(archive);
    std::uint64_t ours = 0;
    while (const auto member = reader.next()) ours += member->packed_size;
    std::uint64_t compress = 0;
    for (const std::string& name : c.names) {
        c.run("compress -b 13 -c '" + name + "'", "Z.OUT");
        const std::uint64_t size = size_of(c.dir / "Z.OUT");
        // compress keeps a file it cannot shrink as it is, as a stored member does.
        const std::uint64_t original = size_of(c.dir / name);
        compress += size > 3 ? std::min(size - 3, original) : original;  // its header aside
    }
    state.counters["goby_bytes"] = static_cast<double>(ours);
    state.counters["compress_bytes"] = static_cast<double>(compress);
    state.counters["goby_per_compress"] =
        compress > 0 ? static_cast<double>(ours) / static_cast<double>(compress) : 0;
}

// The 20 runs F9 makes under LZH with a per-file option, one file each.
void PerFileRuns(benchmark::State& state, bool jlha) {
    const Corpus& c = corpus();
    fs::create_directories(c.dir / "PER");
    const std::string source = slurp(c.dir / "SOURCE.CPP");
    for (std::size_t i = 0; i < 20; ++i)
        spill(c.dir / "PER" / ("F" + std::to_string(i) + ".TXT"),
              source.substr(i * 15000 % (source.size() - 20000), 20000));
    if (jlha && !has_tool("jlha")) {
        state.SkipWithError("jlha is not installed (package jlha-utils)");
        return;
    }
    for (auto _ : state) {
        fs::remove(c.dir / "PER.LZH");
        for (int i = 0; i < 20; ++i) {
            const std::string file = "F" + std::to_string(i) + ".TXT";
            if (jlha)
                c.run("cd PER && jlha u ../PER.LZH " + file);
            else
                c.run(programs + "/lha u PER.LZH " + (c.dir / "PER" / file).string());
        }
    }
}

// The encoders as the programs run them: 200 MB handed over in blocks of 64 KiB, the
// codes counted as they come.
template <typename Encoder>
void Throughput(benchmark::State& state) {
    const Corpus& c = corpus();
    std::string mixed;
    for (const std::string& name : c.names) mixed += slurp(c.dir / name);
    const std::uint64_t total = 200u * 1000 * 1000;
    std::uint64_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        Encoder encoder([&packed](std::string_view block) {
            packed += block.size();
            return true;
        });
        for (std::uint64_t done = 0; done < total;) {
            const std::string_view from(mixed);
            for (std::size_t at = 0; at < from.size() && done < total;) {
                const std::size_t count =
                    std::min<std::uint64_t>({65536, from.size() - at, total - done});
                encoder.write(from.substr(at, count));
                at += count;
                done += count;
            }
        }
        encoder.finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
    state.counters["packed_per_original"] =
        static_cast<double>(packed) / static_cast<double>(total);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("LzhSizeBesideJlha", LzhSizeBesideJlha)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ZooSizeBesideCompress", ZooSizeBesideCompress)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PerFile20/goby_lha", PerFileRuns, false)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PerFile20/jlha", PerFileRuns, true)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Lh5Compress200MB", Throughput<goby::archivers::Lh5Encoder>)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LzwCompress200MB", Throughput<goby::archivers::ZooLzwEncoder>)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    goby::bench::run_benchmarks(argc, argv);
}
