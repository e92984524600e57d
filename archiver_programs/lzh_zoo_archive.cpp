#include "archiver_programs/lzh_zoo_archive.h"

#include <lha_reader.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>

#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/crc16.h"
#include "archiver_programs/lh5.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zoo_lzw.h"

namespace goby::archivers {
namespace {

std::uint64_t number(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void patch(std::string& out, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string at_byte(std::size_t offset) {
    return " at byte " + std::to_string(offset);
}

// DOS packed date and time (date high), in local time as DOS keeps it.
std::int64_t from_dos_time(std::uint32_t stamp) {
    std::tm tm{};
    tm.tm_year = static_cast<int>((stamp >> 25) & 0x7f) + 80;
    tm.tm_mon = static_cast<int>((stamp >> 21) & 0x0f) - 1;
    tm.tm_mday = static_cast<int>((stamp >> 16) & 0x1f);
    tm.tm_hour = static_cast<int>((stamp >> 11) & 0x1f);
    tm.tm_min = static_cast<int>((stamp >> 5) & 0x3f);
    tm.tm_sec = static_cast<int>(stamp & 0x1f) * 2;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::uint32_t to_dos_time(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01, DOS's first day
    const auto field = [](int value) { return static_cast<std::uint32_t>(value); };
    return (field(std::min(tm.tm_year - 80, 127)) << 25) | (field(tm.tm_mon + 1) << 21) |
           (field(tm.tm_mday) << 16) | (field(tm.tm_hour) << 11) | (field(tm.tm_min) << 5) |
           field(tm.tm_sec / 2);
}

std::string split_directory(const std::string& path, std::string& file) {
    const std::size_t slash = path.rfind('/');
    file = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name as the header stores it, where lhasa's differs from it only in what the
// unpacking takes off anyway: lhasa lower-cases the names of MS-DOS archives and drops
// ".." parts without a word. Unpacked, the stored name lands where lhasa's does, and
// the unpacking can name what it dropped. The header was read whole by lhasa: only
// its name fields are walked here, within its length.
std::string stored_name(std::string_view raw, const std::string& name) {
    if (raw.size() < 24) return name;
    const int level = static_cast<unsigned char>(raw[20]);
    std::string file;
    std::string directory;
    std::size_t at = 0;
    std::size_t width = 2;
    if (level == 0 || level == 1) {
        const std::size_t length = static_cast<unsigned char>(raw[21]);
        if (22 + length > raw.size()) return name;
        file = std::string(raw.substr(22, length));
        // Level 1: the first extended size closes the base header.
        at = level == 0 ? raw.size() : static_cast<unsigned char>(raw[0]);
    } else if (level == 2) {
        at = 24;
    } else {
        at = 28;
        width = 4;
    }
    // The extended headers: each size counts its type byte, its body and the next size.
    while (at + width <= raw.size()) {
        const std::uint64_t size = little_endian(raw, at, width);
        if (size < width + 1 || size > raw.size() - at - width) break;
        const std::string_view body = raw.substr(at + width + 1, size - width - 1);
        if (raw[at + width] == '\x01') file = std::string(body);
        if (raw[at + width] == '\x02') directory = std::string(body);
        at += size;
    }
    std::string stored = directory;
    for (char& c : stored) c = c == '\xff' || c == '\\' ? '/' : c;
    if (!stored.empty() && !stored.ends_with('/')) stored += '/';
    for (const char c : file) stored += c == '\\' || c == '\xff' ? '/' : c;
    while (stored.ends_with('/') && !name.ends_with('/')) stored.pop_back();
    const auto place = [](std::string_view path) { return lower(inside_name(path).path); };
    return stored != name && place(stored) == place(name) ? stored : name;
}

std::string at_byte_of(std::uint64_t offset, int count) {
    return " at byte " + std::to_string(offset) + " (member " + std::to_string(count) + ")";
}

}  // namespace

// One member's reader over the source from where its header starts: each member is
// met by a reader of its own, so nothing lhasa keeps of one reaches the next.
struct LzhReader::Lhasa {
    const ByteSource& source;
    std::uint64_t position;
    std::string block;  // of the source, from block_at
    std::uint64_t block_at = 0;
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    LHAFileHeader* header = nullptr;

    Lhasa(const ByteSource& from, std::uint64_t at) : source(from), position(at) {
        static const LHAInputStreamType type = {read_block, skip_bytes, nullptr};
        stream = lha_input_stream_new(&type, this);
        if (stream != nullptr) reader = lha_reader_new(stream);
        if (reader != nullptr) lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
    }
    ~Lhasa() {
        if (reader != nullptr) lha_reader_free(reader);
        if (stream != nullptr) lha_input_stream_free(stream);
    }
    Lhasa(const Lhasa&) = delete;
    Lhasa& operator=(const Lhasa&) = delete;

    // lhasa asks for a few bytes at a time, and takes a short count for the end: the
    // source is read in blocks of 64 KiB and each request filled whole where it can be.
    static int read_block(void* handle, void* buffer, std::size_t length) {
        Lhasa& self = *static_cast<Lhasa*>(handle);
        const std::uint64_t size = self.source.size();
        length = std::min<std::size_t>(length, INT_MAX);
        std::size_t done = 0;
        while (done < length && self.position < size) {
            if (self.position < self.block_at ||
                self.position >= self.block_at + self.block.size()) {
                const auto bytes = self.source.read(
                    self.position, std::min<std::uint64_t>(size - self.position, 65536));
                if (!bytes) return -1;
                self.block = *bytes;
                self.block_at = self.position;
            }
            const std::size_t offset = static_cast<std::size_t>(self.position - self.block_at);
            const std::size_t count = std::min(length - done, self.block.size() - offset);
            std::memcpy(static_cast<char*>(buffer) + done, self.block.data() + offset, count);
            self.position += count;
            done += count;
        }
        return static_cast<int>(done);
    }
    static int skip_bytes(void* handle, std::size_t length) {
        Lhasa& self = *static_cast<Lhasa*>(handle);
        if (length > self.source.size() - std::min(self.position, self.source.size())) return 0;
        self.position += length;
        return 1;
    }
};

LzhReader::LzhReader(const ByteSource& source, std::uint64_t start)
    : source_(source), next_at_(start) {}

LzhReader::~LzhReader() = default;

void LzhReader::start_member(std::uint64_t at) {
    lhasa_.reset();
    lhasa_ = std::make_unique<Lhasa>(source_, at);
}

std::optional<PackedMember> LzhReader::next() {
    current_.reset();
    lhasa_.reset();
    if (ended_ || !damage_.empty()) return std::nullopt;
    const std::uint64_t at = next_at_;
    if (at >= source_.size()) {
        ended_ = true;  // an archive without its end mark, as lhasa takes it
        return std::nullopt;
    }
    // A 0 is the end mark, or the first byte of a level-2 header 256 bytes long (or a
    // multiple of that) that its writer did not pad, which lhasa reads on.
    const auto first = source_.read(at, 1);
    const bool end_mark = first && (*first)[0] == '\0';
    ++count_;
    start_member(at);
    LHAFileHeader* header =
        lhasa_->reader == nullptr ? nullptr : lha_reader_next_file(lhasa_->reader);
    if (header == nullptr && end_mark) {
        ended_ = true;
        return std::nullopt;
    }
    if (header == nullptr) {
        damage_ = "no LZH header this program reads" + at_byte_of(at, count_);
        return std::nullopt;
    }
    const std::string_view raw(reinterpret_cast<const char*>(header->raw_data),
                               header->raw_data_len);
    // lhasa looks past what is not a header for the next one, as in a self-extracting
    // program before its archive; past the first member that is damage, never skipped.
    // (lhasa zeroes the header's own CRC in what it keeps: its fixed start is compared.)
    const std::uint64_t found_at =
        lhasa_->position - std::min<std::uint64_t>(lhasa_->position, raw.size());
    const auto start = source_.read(found_at, 21);
    if (end_mark && found_at != at) {
        ended_ = true;  // what follows the end mark is not read
        return std::nullopt;
    }
    if (raw.size() < 22 || !start || *start != raw.substr(0, 21) ||
        (count_ > 1 && found_at != at)) {
        damage_ = "no LZH header this program reads" + at_byte_of(at, count_);
        return std::nullopt;
    }
    lhasa_->header = header;
    PackedMember member;
    member.header_at = found_at;
    member.data_at = found_at + raw.size();
    member.packed_size = header->compressed_length;
    member.method = header->compress_method;
    member.size = header->length;
    member.crc = header->crc;
    member.mtime = header->timestamp;
    if (LHA_FILE_HAVE_EXTRA(header, LHA_FILE_UNIX_PERMS)) member.mode = header->unix_perms & 07777;
    member.link = header->symlink_target != nullptr;
    member.directory = !member.link && member.method == LHA_COMPRESS_TYPE_DIR;
    std::string name = header->path != nullptr ? header->path : "";
    if (header->filename != nullptr) name += header->filename;
    name = stored_name(raw, name);
    // A directory's path ends with a "/".
    while (name.size() > 1 && name.ends_with('/')) name.pop_back();
    member.name = std::move(name);
    if (member.data_at > source_.size() || member.packed_size > source_.size() - member.data_at) {
        damage_ = visible_text(member.name) + ": cut off (the archive ends inside its data)";
        return std::nullopt;
    }
    next_at_ = member.data_at + member.packed_size;
    current_ = member;
    return member;
}

bool LzhReader::unpack(const ContentSink& sink) {
    if (!current_ || !lhasa_ || lhasa_->header == nullptr) return false;
    std::string block(65536, '\0');
    std::uint64_t got = 0;
    std::uint16_t crc = 0;
    while (true) {
        const std::size_t count = lha_reader_read(lhasa_->reader, block.data(), block.size());
        if (count == 0) break;
        const std::string_view bytes(block.data(), count);
        crc = crc16(bytes, crc);
        got += count;
        if (!sink(bytes)) return false;
    }
    if (got == current_->size && crc == current_->crc) return true;
    // lhasa hands out less than it decodes where it takes a wrapper off; its own check
    // of the member then decides.
    LzhReader again(source_, current_->header_at);
    return again.next() && again.test();
}

bool LzhReader::test() {
    if (!current_ || !lhasa_ || lhasa_->header == nullptr) return false;
    return lha_reader_check(lhasa_->reader, nullptr, nullptr) != 0;
}

bool lzh_method_known(const std::string& method) {
    std::string name = method;
    return method == LHA_COMPRESS_TYPE_DIR || lha_decoder_for_name(name.data()) != nullptr;
}

namespace {

Contents read_lzh_whole(const ByteSource& source) {
    Contents out;
    LzhReader reader(source);
    while (auto member = reader.next()) {
        const auto header = source.read(member->header_at, member->data_at - member->header_at);
        const auto packed = source.read(member->data_at, member->packed_size);
        if (!header || !packed) {
            out.damage = visible_text(member->name) + ": cannot be read";
            return out;
        }
        member->header = *header;
        member->packed = *packed;
        out.members.push_back(std::move(*member));
    }
    out.damage = reader.damage();
    return out;
}

}  // namespace

Contents read_lzh(const ByteSource& source) {
    return read_lzh_whole(source);
}

Contents read_lzh(std::string_view archive) {
    const std::string bytes(archive);
    return read_lzh_whole(TextBytes(bytes));
}

PackedMember pack_lzh_member(const std::string& name, std::string_view content, std::int64_t mtime,
                             unsigned mode) {
    PackedMember member;
    member.name = name;
    member.size = content.size();
    member.crc = crc16(content);
    member.mtime = mtime;
    member.mode = mode & 07777;
    std::string packed = content.empty() ? std::string() : lh5_encode(content);
    member.method = !content.empty() && packed.size() < content.size() ? "-lh5-" : "-lh0-";
    member.packed = member.method == "-lh5-" ? std::move(packed) : std::string(content);
    member.packed_size = member.packed.size();

    std::string file;
    std::string directory = split_directory(name, file);
    for (char& c : directory) c = c == '/' ? '\xff' : c;
    if (!directory.empty()) directory += '\xff';
    std::string& h = member.header;
    put(h, 0, 2);
    h += member.method;
    put(h, member.packed.size(), 4);
    put(h, member.size, 4);
    put(h, static_cast<std::uint64_t>(mtime), 4);
    h.push_back(0x20);  // the DOS archive attribute
    h.push_back(2);     // header level
    put(h, member.crc, 2);
    h.push_back('U');
    const auto extended = [&h](char type, const std::string& body) {
        put(h, 1 + body.size() + 2, 2);
        h.push_back(type);
        h += body;
    };
    extended('\x00', std::string(2, '\0'));
    const std::size_t crc_at = h.size() - 2;
    extended('\x01', file);
    if (!directory.empty()) extended('\x02', directory);
    std::string permissions;
    put(permissions, member.mode | 0100000, 2);
    extended('\x50', permissions);
    put(h, 0, 2);
    // A first byte of 0 would read as the end of the archive.
    if ((h.size() & 0xff) == 0) h.push_back('\0');
    patch(h, 0, h.size(), 2);
    patch(h, crc_at, crc16(h), 2);
    return member;
}

std::string write_lzh(const std::vector<PackedMember>& members) {
    std::string out;
    for (const PackedMember& member : members) out += member.header + member.packed;
    out.push_back('\0');
    return out;
}

namespace {

constexpr std::uint32_t zoo_tag = 0xfdc4a7dc;
constexpr std::size_t zoo_header_size = 42;
constexpr std::size_t zoo_entry_size = 56;

int zoo_method_number(const std::string& method) {
    return method == "lzw" ? 1 : method == "lh5" ? 2 : 0;
}

}  // namespace

Contents read_zoo(std::string_view archive) {
    Contents out;
    const auto damaged = [&](const std::string& what) {
        out.damage = what;
        return out;
    };
    if (archive.size() < 34 || number(archive, 20, 4) != zoo_tag)
        return damaged("not a ZOO archive (no ZOO header)");
    std::size_t at = number(archive, 24, 4);
    if (((number(archive, 28, 4) + at) & 0xffffffffu) != 0)
        return damaged("the archive header is damaged");
    for (std::size_t count = 1;; ++count) {
        const std::string number_of = "member " + std::to_string(count);
        if (at + 51 > archive.size())
            return damaged("cut off in the header of " + number_of + at_byte(at));
        const std::string_view entry = archive.substr(at);
        if (number(entry, 0, 4) != zoo_tag)
            return damaged("no ZOO header" + at_byte(at) + " (" + number_of + ")");
        const int type = static_cast<unsigned char>(entry[4]);
        const std::size_t next = number(entry, 6, 4);
        if (next == 0) return out;
        if (next > archive.size())
            return damaged("cut off in " + number_of + " (the archive ends before it does)");
        if (next <= at) return damaged("the header of " + number_of + at_byte(at) + " is damaged");
        PackedMember member;
        const int method = static_cast<unsigned char>(entry[5]);
        if (method > 2)
            return damaged(number_of + at_byte(at) + ": unknown method " + std::to_string(method));
        member.method = method == 1 ? "lzw" : method == 2 ? "lh5" : "stored";
        const std::size_t data_at = number(entry, 10, 4);
        member.mtime = from_dos_time(
            static_cast<std::uint32_t>(number(entry, 14, 2) << 16 | number(entry, 16, 2)));
        member.crc = static_cast<std::uint16_t>(number(entry, 18, 2));
        member.size = number(entry, 20, 4);
        const std::size_t packed = number(entry, 24, 4);
        member.deleted = entry[30] != 0;
        const std::size_t comment_at = number(entry, 32, 4);
        const std::size_t comment_size = number(entry, 36, 2);
        member.short_name = std::string(entry.substr(38, 13));
        member.short_name = member.short_name.substr(0, member.short_name.find('\0'));
        member.name = member.short_name;
        if (type == 2) {
            if (at + zoo_entry_size > archive.size())
                return damaged("cut off in the header of " + number_of + at_byte(at));
            const std::size_t variable = number(entry, 51, 2);
            if (at + zoo_entry_size + variable > archive.size())
                return damaged("cut off in the header of " + number_of + at_byte(at));
            const std::string_view part = entry.substr(zoo_entry_size, variable);
            std::string copy(entry.substr(0, 54));
            copy += std::string(2, '\0');
            copy += part;
            if (crc16(copy) != number(entry, 54, 2))
                return damaged("the header of " + number_of + at_byte(at) + " fails its CRC");
            const auto text = [](std::string_view bytes) {
                return std::string(bytes.substr(0, bytes.find('\0')));
            };
            if (part.size() >= 2) {
                const std::size_t name_length = static_cast<unsigned char>(part[0]);
                const std::size_t directory_length = static_cast<unsigned char>(part[1]);
                if (2 + name_length + directory_length > part.size())
                    return damaged("the header of " + number_of + at_byte(at) + " is damaged");
                const std::string long_name = text(part.substr(2, name_length));
                std::string directory = text(part.substr(2 + name_length, directory_length));
                while (directory.ends_with('/')) directory.pop_back();
                const std::size_t rest = 2 + name_length + directory_length;
                if (part.size() >= rest + 5) {
                    const std::uint64_t attributes = number(part, rest + 2, 3);
                    if ((attributes >> 22) == 1) member.mode = attributes & 0777;
                }
                if (!long_name.empty()) member.name = long_name;
                if (!directory.empty()) member.name = directory + "/" + member.name;
            }
        }
        member.header =
            std::string(entry.substr(0, type == 2 ? zoo_entry_size + number(entry, 51, 2) : 51));
        if (data_at > archive.size() || packed > archive.size() - data_at)
            return damaged(member.name + ": cut off (the archive ends inside its data)");
        member.packed = std::string(archive.substr(data_at, packed));
        member.packed_size = packed;
        if (comment_size > 0 && comment_at <= archive.size() &&
            comment_size <= archive.size() - comment_at)
            member.comment = std::string(archive.substr(comment_at, comment_size));
        out.members.push_back(std::move(member));
        at = next;
    }
}

PackedMember pack_zoo_member(const std::string& name, const std::string& short_name,
                             std::string_view content, std::int64_t mtime, unsigned mode) {
    PackedMember member;
    member.name = name;
    member.short_name = short_name.substr(0, 12);
    member.size = content.size();
    member.crc = crc16(content);
    member.mtime = from_dos_time(to_dos_time(mtime));
    member.mode = mode & 0777;
    std::string packed = content.empty() ? std::string() : zoo_lzw_encode(content);
    const bool shrinks = !content.empty() && packed.size() < content.size();
    member.method = shrinks ? "lzw" : "stored";
    member.packed = shrinks ? std::move(packed) : std::string(content);
    member.packed_size = member.packed.size();
    return member;
}

namespace {

// A new member's entry, its offsets filled in by the writer: type 2, with the long
// name, the directory and the Unix permissions in its variable part.
std::string zoo_entry(const PackedMember& member) {
    std::string file;
    const std::string directory = split_directory(member.name, file);
    std::string variable;
    variable.push_back(static_cast<char>(file.size() + 1));
    variable.push_back(static_cast<char>(directory.size() + 1));
    variable += file + '\0';
    variable += directory + '\0';
    put(variable, 0, 2);                         // made on Unix
    put(variable, (1u << 22) | member.mode, 3);  // Unix permissions
    put(variable, 0, 1);                         // no generations
    put(variable, 0, 2);
    const std::uint32_t stamp = to_dos_time(member.mtime);
    std::string entry;
    put(entry, zoo_tag, 4);
    entry.push_back(2);
    entry.push_back(static_cast<char>(zoo_method_number(member.method)));
    put(entry, 0, 4);  // the next entry
    put(entry, 0, 4);  // the data
    put(entry, stamp >> 16, 2);
    put(entry, stamp & 0xffff, 2);
    put(entry, member.crc, 2);
    put(entry, member.size, 4);
    put(entry, member.packed.size(), 4);
    entry.push_back(member.method == "lh5" ? 2 : 1);  // version needed to extract
    entry.push_back(member.method == "lh5" ? 1 : 0);
    entry.push_back(0);  // deleted
    entry.push_back(0);  // file structure
    put(entry, 0, 4);    // the comment
    put(entry, 0, 2);
    std::string short_name = member.short_name.substr(0, 12);
    short_name.resize(13, '\0');
    entry += short_name;
    put(entry, variable.size(), 2);
    entry.push_back(127);  // time zone unknown: local time
    put(entry, 0, 2);      // the entry's CRC
    return entry + variable;
}

}  // namespace

std::string write_zoo(const std::vector<PackedMember>& members) {
    std::string out = "ZOO 2.10 Archive.\x1a";
    out.resize(20, '\0');
    put(out, zoo_tag, 4);
    put(out, zoo_header_size, 4);
    put(out, (~zoo_header_size + 1) & 0xffffffffu, 4);  // minus the start, as a check
    out.push_back(2);                                   // version needed to read the archive
    out.push_back(0);
    out.push_back(1);  // archive header type: with the fields below
    put(out, 0, 4);    // archive comment
    put(out, 0, 2);
    out.push_back(0);  // no generations
    for (const PackedMember& member : members) {
        const std::size_t start = out.size();
        std::string entry = member.header.empty() ? zoo_entry(member) : member.header;
        const std::size_t data_at = start + entry.size();
        const std::size_t comment_at = data_at + member.packed.size();
        patch(entry, 6, comment_at + member.comment.size(), 4);  // the next entry
        patch(entry, 10, data_at, 4);
        entry[30] = member.deleted ? 1 : 0;
        patch(entry, 32, member.comment.empty() ? 0 : comment_at, 4);
        patch(entry, 36, member.comment.size(), 2);
        if (entry[4] == 2) {
            patch(entry, 54, 0, 2);
            patch(entry, 54, crc16(entry), 2);
        }
        out += entry + member.packed + member.comment;
    }
    // The end: an entry that points nowhere.
    const std::size_t end = out.size();
    put(out, zoo_tag, 4);
    out.push_back(1);
    out.push_back(0);
    put(out, 0, 4);
    put(out, end + zoo_entry_size, 4);
    out.resize(end + zoo_entry_size, '\0');
    return out;
}

std::optional<std::string> unpack_member(const PackedMember& member, bool zoo) {
    std::optional<std::string> content;
    if (!zoo) {
        const std::string bytes = member.header + member.packed;
        const TextBytes source(bytes);
        LzhReader reader(source);
        std::string out;
        const auto keep = [&out](std::string_view block) {
            out += block;
            return true;
        };
        if (!reader.next() || !reader.unpack(keep)) return std::nullopt;
        return out;
    }
    if (member.method == "stored")
        content = member.packed.size() == member.size ? std::optional(member.packed) : std::nullopt;
    else if (member.method == "lzw")
        content = zoo_lzw_decode(member.packed, member.size);
    else
        content = lha_decode("-lh5-", member.packed, member.size);
    if (!content || content->size() != member.size || crc16(*content) != member.crc)
        return std::nullopt;
    return content;
}

}  // namespace goby::archivers
