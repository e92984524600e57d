#include "archiver_programs/checksums.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "archiver_programs/crc16.h"

namespace goby::archivers {
std::uint32_t update_checksum(Checksum kind, std::uint32_t crc, std::string_view bytes) {
    if (kind == Checksum::crc32) {
        // zlib's, several bytes at a step: a 200 MB member is checked in a blink.
        for (std::size_t done = 0; done < bytes.size();) {
            const auto piece =
                static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            crc = static_cast<std::uint32_t>(
                ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), piece));
            done += piece;
        }
        return crc;
    }
    return crc16(bytes, static_cast<std::uint16_t>(crc));
}

std::optional<FileSum> file_sum(Checksum kind, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    FileSum sum;
    bool good = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string buffer(1 << 16, '\0');
    while (good) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            good = false;
            break;
        }
        sum.crc = update_checksum(kind, sum.crc,
                                  std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        sum.size += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    if (!good) return std::nullopt;
    return sum;
}

}  // namespace goby::archivers
