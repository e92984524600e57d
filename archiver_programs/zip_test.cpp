#include "archiver_programs/zip_test.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_directory.h"
#include "archiver_programs/zip_reader.h"

namespace goby::archivers {
namespace {

constexpr std::uint64_t chunk_size = 1 << 18;
constexpr std::uint16_t aes_method = 99;  // WinZip AES: the CRC may be left 0

struct Local {
    std::string header;  // the local header with its name and extra field
    std::uint64_t data = 0;
};

std::optional<Local> local_of(const ByteSource& file, const ZipEntry& entry) {
    const auto fixed = file.read(entry.local_offset, 30);
    if (!fixed || little_endian(*fixed, 0, 4) != 0x04034b50) return std::nullopt;
    const std::uint64_t length = 30 + little_endian(*fixed, 26, 2) + little_endian(*fixed, 28, 2);
    auto header = file.read(entry.local_offset, length);
    if (!header) return std::nullopt;
    return Local{std::move(*header), entry.local_offset + length};
}

bool same_bytes(const ByteSource& a, std::uint64_t at_a, const ByteSource& b, std::uint64_t at_b,
                std::uint64_t length) {
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t step = std::min(chunk_size, length - done);
        const auto one = a.read(at_a + done, step);
        const auto two = b.read(at_b + done, step);
        if (!one || !two || *one != *two) return false;
        done += step;
    }
    return true;
}

// The UTF-8 flag, which the run sets on the UTF-8 names of old members too: it says how
// to read the name, which is compared byte for byte, and nothing of the data.
constexpr std::uint16_t utf8_flag = 0x0800;

std::string without_utf8_flag(std::string header) {
    header[7] = static_cast<char>(header[7] & ~(utf8_flag >> 8));
    return header;
}

// The member of the new archive is the old one as it was: the same fields in the
// central directory, the same local header and the same packed bytes.
bool unchanged(const ByteSource& now, const ZipEntry& entry, const ByteSource& before,
               const ZipEntry& old) {
    if (entry.name != old.name || entry.method != old.method ||
        ((entry.flags ^ old.flags) & ~utf8_flag) != 0 || entry.crc != old.crc ||
        entry.packed != old.packed || entry.size != old.size || entry.dos_date != old.dos_date ||
        entry.dos_time != old.dos_time)
        return false;
    const auto local = local_of(now, entry);
    const auto old_local = local_of(before, old);
    return local && old_local &&
           without_utf8_flag(local->header) == without_utf8_flag(old_local->header) &&
           same_bytes(now, local->data, before, old_local->data, entry.packed);
}

// Which members of the new archive are proven unchanged, by their index.
std::vector<bool> proven_unchanged(const FileBytes& file, const ZipDirectory& directory,
                                   const ReadZip* old) {
    std::vector<bool> proven(directory.entries.size(), false);
    if (old == nullptr) return proven;
    const FileBytes old_file(old->path);
    if (!old_file.is_open()) return proven;
    const std::vector<ZipEntry>& old_entries = old->directory.entries;
    std::multimap<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < old_entries.size(); ++i) by_name.emplace(old_entries[i].name, i);
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const ZipEntry& entry = directory.entries[i];
        const auto [first, last] = by_name.equal_range(entry.name);
        for (auto it = first; it != last; ++it) {
            if (unchanged(file, entry, old_file, old_entries[it->second])) {
                proven[i] = true;
                by_name.erase(it);
                break;
            }
        }
    }
    return proven;
}

}  // namespace

std::optional<std::string> password_to_test(const std::string& name, bool again) {
    return password_from_terminal(std::string(again ? "That password is not its own. " : "") +
                                  "To test the new archive, the password of " + visible_text(name) +
                                  ": ");
}

bool test_zip_archive(const ReadZip& archive, const ReadZip* old, const AskPassword& ask,
                      std::string& failure) {
    const FileBytes file(archive.path);
    if (!file.is_open()) {
        failure = "the archive cannot be opened";
        return false;
    }
    const ZipDirectory& directory = archive.directory;
    // libarchive takes an archive of no members for no archive at all.
    if (directory.entries.empty()) return true;
    const std::vector<bool> proven = proven_unchanged(file, directory, old);
    // libarchive meets the members in the order of their local headers.
    std::vector<std::size_t> order(directory.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory.entries[a].local_offset < directory.entries[b].local_offset;
    });
    ZipReader reader(archive.path, ask);
    ZipMemberInfo info;
    for (const std::size_t index : order) {
        const ZipEntry& entry = directory.entries[index];
        if (reader.next(info) != ZipReader::Step::member) {
            failure = "the archive cannot be read: " + reader.failure();
            return false;
        }
        if (proven[index]) continue;
        if (info.name != entry.name) {
            failure = visible_text(entry.name) + ": its headers do not agree";
            return false;
        }
        std::uint64_t size = 0;
        uLong crc = crc32(0, nullptr, 0);
        const ZipReader::Data data = reader.read([&](std::string_view block) {
            size += block.size();
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), block.size());
            return true;
        });
        const bool crc_known = entry.method != aes_method || entry.crc != 0;
        if (data != ZipReader::Data::whole) {
            failure = visible_text(entry.name) + ": " +
                      (data == ZipReader::Data::damaged ? "damaged (" + reader.failure() + ")"
                                                        : "encrypted, and not opened");
            return false;
        }
        if (size != entry.size || (crc_known && crc != entry.crc)) {
            failure = visible_text(entry.name) + ": fails its CRC check";
            return false;
        }
    }
    if (reader.next(info) != ZipReader::Step::end) {
        failure = "the archive holds members its directory does not list";
        return false;
    }
    return true;
}

}  // namespace goby::archivers
