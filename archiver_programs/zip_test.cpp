#include "archiver_programs/zip_test.h"

#include <zlib.h>

#include "archiver_programs/checksums.h"
#include "archiver_programs/zip_directory.h"

namespace goby::archivers {
namespace {

constexpr std::uint64_t chunk_size = 1 << 18;

struct Decoded {
    bool good = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

Decoded stored(const ByteSource& file, std::uint64_t at, std::uint64_t length) {
    Decoded out{true};
    for (std::uint64_t done = 0; done < length;) {
        const auto chunk = file.read(at + done, std::min(chunk_size, length - done));
        if (!chunk) return Decoded{};
        out.crc = update_checksum(Checksum::crc32, out.crc, *chunk);
        done += chunk->size();
    }
    out.size = length;
    return out;
}

// output: room for what a piece decodes to, kept from member to member.
Decoded deflated(const ByteSource& file, std::uint64_t at, std::uint64_t length,
                 std::string& output) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Decoded{};
    Decoded out;
    int status = Z_OK;
    for (std::uint64_t done = 0; status == Z_OK && done < length;) {
        auto chunk = file.read(at + done, std::min(chunk_size, length - done));
        if (!chunk) break;
        done += chunk->size();
        stream.next_in = reinterpret_cast<Bytef*>(chunk->data());
        stream.avail_in = static_cast<uInt>(chunk->size());
        while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0)) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t made = output.size() - stream.avail_out;
            out.crc =
                update_checksum(Checksum::crc32, out.crc, std::string_view(output.data(), made));
            out.size += made;
        }
    }
    out.good = status == Z_STREAM_END;
    inflateEnd(&stream);
    return out;
}

}  // namespace

ZipTest test_zip_archive(const std::string& path, std::string& failure) {
    const FileBytes file(path);
    const auto directory = file.is_open() ? read_zip_directory(file) : std::nullopt;
    if (!directory) {
        failure = "the archive's directory cannot be read";
        return ZipTest::broken;
    }
    for (const ZipEntry& entry : directory->entries) {
        if (entry.encrypted || (entry.method != 0 && entry.method != 8)) return ZipTest::not_ours;
    }
    std::string output(chunk_size, '\0');
    for (const ZipEntry& entry : directory->entries) {
        const auto local = file.read(entry.local_offset, 30);
        Decoded decoded;
        if (local && little_endian(*local, 0, 4) == 0x04034b50) {
            const std::uint64_t data = entry.local_offset + 30 + little_endian(*local, 26, 2) +
                                       little_endian(*local, 28, 2);
            decoded = entry.method == 0 ? stored(file, data, entry.packed)
                                        : deflated(file, data, entry.packed, output);
        }
        if (!decoded.good || decoded.size != entry.size || decoded.crc != entry.crc) {
            failure = entry.name;
            return ZipTest::broken;
        }
    }
    return ZipTest::sound;
}

}  // namespace goby::archivers
