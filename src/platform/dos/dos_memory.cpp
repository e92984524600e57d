#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/dos/dos.h"

namespace goby {

namespace {

// MemAvailable counts what can be had without swapping, caches given back included.
std::int64_t mem_available_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return kib * 1024;
    }
    return -1;
}

}  // namespace

std::int64_t Dos::free_memory() const {
    const std::int64_t available = mem_available_bytes();
    if (available >= 0) return available;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages < 0 || page_size < 0) return 0;
    return static_cast<std::int64_t>(pages) * page_size;
}

}  // namespace goby
