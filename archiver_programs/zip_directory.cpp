#include "archiver_programs/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "archiver_programs/checksums.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/names.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/regular_file.h"

namespace goby::archivers {
namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(little_endian(b, at, 2));
}
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(little_endian(b, at, 4));
}

struct Location {
    std::uint64_t offset = 0, size = 0;
    std::string comment;
};

// The end record, and the ZIP64 one it points to when the classic fields overflow.
std::optional<Location> find_directory(const ByteSource& source) {
    constexpr std::uint64_t end_record = 22, max_comment = 65535;
    if (source.size() < end_record) return std::nullopt;
    const std::uint64_t tail_size = std::min(source.size(), end_record + max_comment);
    const std::uint64_t tail_start = source.size() - tail_size;
    const auto tail = source.read(tail_start, tail_size);
    if (!tail) return std::nullopt;
    for (std::size_t at = tail->size() - end_record + 1; at-- > 0;) {
        if (u32(*tail, at) != 0x06054b50) continue;
        const std::size_t comment_length = u16(*tail, at + 20);
        if (at + end_record + comment_length > tail->size()) continue;
        Location where{u32(*tail, at + 16), u32(*tail, at + 12),
                       tail->substr(at + end_record, comment_length)};
        if (where.offset == 0xffffffff && at >= 20 && u32(*tail, at - 20) == 0x07064b50) {
            const auto record = source.read(little_endian(*tail, at - 12, 8), 56);
            if (!record || u32(*record, 0) != 0x06064b50) return std::nullopt;
            where.size = little_endian(*record, 40, 8);
            where.offset = little_endian(*record, 48, 8);
        }
        return where;
    }
    return std::nullopt;
}

// Sizes that do not fit 32 bits stand in the ZIP64 extra field, in this order.
void read_zip64_extra(std::string_view extra, ZipEntry& entry) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = u16(extra, at), length = u16(extra, at + 2);
        if (at + 4 + length > extra.size()) return;
        if (id == 0x0001) {
            std::size_t field = at + 4;
            for (std::uint64_t* value : {&entry.size, &entry.packed, &entry.local_offset}) {
                if (*value == 0xffffffff && field + 8 <= at + 4 + length) {
                    *value = little_endian(extra, field, 8);
                    field += 8;
                }
            }
        }
        at += 4u + length;
    }
}

// Info-ZIP's Unicode path field: the name in UTF-8, for as long as the stored name is
// the one it was made for (its CRC-32 in the field).
void read_unicode_path(std::string_view extra, ZipEntry& entry) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = u16(extra, at), length = u16(extra, at + 2);
        if (at + 4 + length > extra.size()) return;
        if (id == 0x7075 && length >= 5 && extra[at + 4] == 1 &&
            u32(extra, at + 5) == update_checksum(Checksum::crc32, 0, entry.name)) {
            entry.name = std::string(extra.substr(at + 9, length - 5u));
            return;
        }
        at += 4u + length;
    }
}

std::string extension_of(const std::string& name) {
    const std::string base = name.substr(name.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot + 1);
}

std::uint32_t packed_time(const ZipEntry& e) {
    return (static_cast<std::uint32_t>(e.dos_date) << 16) | e.dos_time;
}

// Per cent saved, as PKZIP shows it; a packed size far above the size (a header's
// claim) shows as -999, the most the column holds.
int saving(const ZipEntry& e) {
    if (e.size == 0) return 0;
    const double saved = 1.0 - static_cast<double>(e.packed) / static_cast<double>(e.size);
    const double per_cent = std::max(-999.0, saved * 100.0);
    return static_cast<int>(per_cent + (per_cent >= 0 ? 0.5 : -0.5));
}

std::string method_name(std::uint16_t method) {
    switch (method) {
        case 0:
            return "Stored";
        case 1:
            return "Shrunk";
        case 6:
            return "Implode";
        case 8:
            return "Deflated";
        case 9:
            return "Deflat64";
        case 12:
            return "BZip2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstd";
        case 95:
            return "XZ";
        case 98:
            return "PPMd";
        case 99:
            return "AES";
        default:
            return "Unknown";
    }
}

std::string date_text(const ZipEntry& e) {
    char out[32];
    std::snprintf(out, sizeof out, "%02u-%02u-%02u %02u:%02u", (e.dos_date >> 5) & 15u,
                  e.dos_date & 31u, (1980u + (e.dos_date >> 9)) % 100u, e.dos_time >> 11,
                  (e.dos_time >> 5) & 63u);
    return out;
}

void sort_entries(std::vector<ZipEntry>& entries, const ZipListing& listing) {
    auto key_less = [&](const ZipEntry& a, const ZipEntry& b) {
        switch (listing.order) {
            case ListOrder::date:
                return packed_time(a) < packed_time(b);
            case ListOrder::extension:
                return upper(extension_of(a.name)) < upper(extension_of(b.name));
            case ListOrder::name:
                return upper(a.name) < upper(b.name);
            case ListOrder::percentage:
                return saving(a) < saving(b);
            case ListOrder::size:
                return a.size < b.size;
            case ListOrder::archive:
                return false;
        }
        return false;
    };
    std::stable_sort(entries.begin(), entries.end(), key_less);
    if (listing.reverse) std::reverse(entries.begin(), entries.end());
}

// The central directory a window at a time: the size its end record claims costs no
// memory before records fill it.
class DirectoryWindow {
  public:
    DirectoryWindow(const ByteSource& source, const Location& where)
        : source_(source), where_(where) {}

    // length bytes at offset in the directory; none past its end or when unreadable.
    std::optional<std::string_view> read(std::uint64_t offset, std::size_t length) {
        if (offset > where_.size || length > where_.size - offset) return std::nullopt;
        if (offset < start_ || offset + length > start_ + bytes_.size()) {
            constexpr std::uint64_t window = 1 << 18;  // beyond the largest record
            const std::uint64_t wanted =
                std::min(std::max<std::uint64_t>(length, window), where_.size - offset);
            auto bytes = source_.read(where_.offset + offset, wanted);
            if (!bytes) return std::nullopt;
            bytes_ = std::move(*bytes);
            start_ = offset;
        }
        return std::string_view(bytes_).substr(offset - start_, length);
    }

  private:
    const ByteSource& source_;
    const Location& where_;
    std::string bytes_;
    std::uint64_t start_ = 0;
};

ZipEntry entry_of(std::string_view b) {
    const std::size_t name_length = u16(b, 28), extra_length = u16(b, 30);
    ZipEntry entry;
    entry.flags = u16(b, 8);
    entry.encrypted = (entry.flags & 1) != 0;
    constexpr unsigned made_on_unix = 3, file_type = 0170000, symbolic_link = 0120000;
    entry.link =
        (u16(b, 4) >> 8) == made_on_unix && ((u32(b, 38) >> 16) & file_type) == symbolic_link;
    entry.method = u16(b, 10);
    entry.dos_time = u16(b, 12);
    entry.dos_date = u16(b, 14);
    entry.crc = u32(b, 16);
    entry.packed = u32(b, 20);
    entry.size = u32(b, 24);
    entry.local_offset = u32(b, 42);
    entry.name = std::string(b.substr(46, name_length));
    read_zip64_extra(b.substr(46 + name_length, extra_length), entry);
    read_unicode_path(b.substr(46 + name_length, extra_length), entry);
    entry.comment = std::string(b.substr(46 + name_length + extra_length));
    return entry;
}

// Each record of the directory to visit, with where it stands in the directory, until
// the first that is not one; false when a record runs past the directory's end or the
// directory cannot be read.
bool for_each_record(const ByteSource& source, const Location& where,
                     const std::function<void(std::uint64_t at, std::string_view record)>& visit) {
    DirectoryWindow window(source, where);
    for (std::uint64_t at = 0; at + 46 <= where.size;) {
        const auto fixed = window.read(at, 46);
        if (!fixed) return false;
        if (u32(*fixed, 0) != 0x02014b50) break;
        const std::size_t length = 46u + u16(*fixed, 28) + u16(*fixed, 30) + u16(*fixed, 32);
        const auto record = window.read(at, length);
        if (!record) return false;
        visit(at, *record);
        at += length;
    }
    return true;
}

}  // namespace

std::optional<ZipDirectory> read_zip_directory(const ByteSource& source) {
    const auto where = find_directory(source);
    if (!where || where->offset + where->size > source.size()) return std::nullopt;
    ZipDirectory directory;
    directory.comment = where->comment;
    if (!for_each_record(source, *where, [&](std::uint64_t, std::string_view record) {
            directory.entries.push_back(entry_of(record));
        }))
        return std::nullopt;
    return directory;
}

std::optional<ZipDirectory> read_zip_file(const std::string& path) {
    const FileBytes file(path);
    if (!file.is_open()) return std::nullopt;
    return read_zip_directory(file);
}

std::optional<ZipDirectory> mark_utf8_names(const std::string& path) {
    const FileBytes file(path);
    const auto where = file.is_open() ? find_directory(file) : std::nullopt;
    if (!where || where->offset + where->size > file.size()) return std::nullopt;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return std::nullopt;
    ZipDirectory directory;
    directory.comment = where->comment;
    bool done = true;
    const bool read = for_each_record(file, *where, [&](std::uint64_t at, std::string_view b) {
        ZipEntry& entry = directory.entries.emplace_back(entry_of(b));
        constexpr std::uint16_t utf8_flag = 0x0800;
        const std::string_view name = b.substr(46, u16(b, 28));
        const std::uint32_t local = u32(b, 42);
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // A local header beyond 4 GB stands in a ZIP64 field: left as zip wrote it.
        if (!done || ascii || !is_utf8(name) || (entry.flags & utf8_flag) != 0 ||
            local == 0xffffffff)
            return;
        const std::uint16_t marked = entry.flags | utf8_flag;
        const unsigned char field[2] = {static_cast<unsigned char>(marked & 0xff),
                                        static_cast<unsigned char>(marked >> 8)};
        const auto local_flags = file.read(local, 8);
        done = local_flags && u32(*local_flags, 0) == 0x04034b50 &&
               ::pwrite(fd.get(), field, 2, static_cast<off_t>(local + 6)) == 2 &&
               ::pwrite(fd.get(), field, 2, static_cast<off_t>(where->offset + at + 8)) == 2;
        entry.flags = marked;
    });
    if (::close(fd.release()) != 0) done = false;
    if (!read || !done) return std::nullopt;
    return directory;
}

std::vector<std::string> format_zip_listing(const ZipDirectory& directory,
                                            const ZipListing& listing,
                                            const std::string& archive_name) {
    std::vector<ZipEntry> entries = directory.entries;
    sort_entries(entries, listing);
    std::vector<std::string> lines{"Searching ZIP: " + visible_text(archive_name)};
    if (listing.comments && !directory.comment.empty())
        lines.push_back("ZIP comment: " + visible_text(directory.comment));
    lines.emplace_back();
    lines.push_back(listing.brief
                        ? " Length     Date    Time   Name"
                        : " Length  Method      Size  Ratio    Date    Time    CRC-32  Name");
    lines.push_back(listing.brief
                        ? " ------  -------- -----  ----"
                        : " ------  --------  ------  -----  -------- -----  --------  ----");
    std::uint64_t total_size = 0, total_packed = 0;
    char row[96];
    for (const ZipEntry& e : entries) {
        total_size += e.size;
        total_packed += e.packed;
        const std::string name = visible_text(e.name) + (e.encrypted ? " *" : "");
        if (listing.brief) {
            std::snprintf(row, sizeof row, "%7llu  %s  ", static_cast<unsigned long long>(e.size),
                          date_text(e).c_str());
        } else {
            std::snprintf(row, sizeof row, "%7llu  %-8s %7llu  %4d%%  %s  %08x  ",
                          static_cast<unsigned long long>(e.size), method_name(e.method).c_str(),
                          static_cast<unsigned long long>(e.packed), saving(e),
                          date_text(e).c_str(), e.crc);
        }
        lines.push_back(row + name);
        if (listing.comments && !e.comment.empty())
            lines.push_back("        " + visible_text(e.comment));
    }
    ZipEntry total;
    total.size = total_size;
    total.packed = total_packed;
    if (listing.brief) {
        lines.push_back(" ------                  ----");
        std::snprintf(row, sizeof row, "%7llu                  %zu",
                      static_cast<unsigned long long>(total_size), entries.size());
    } else {
        lines.push_back(" ------           ------  -----                            ----");
        std::snprintf(row, sizeof row, "%7llu          %7llu  %4d%%                            %zu",
                      static_cast<unsigned long long>(total_size),
                      static_cast<unsigned long long>(total_packed), saving(total), entries.size());
    }
    lines.emplace_back(row);
    return lines;
}

FileBytes::FileBytes(const std::string& path) : fd_(open_regular_file(path)) {
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> FileBytes::read(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return std::nullopt;
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace goby::archivers
