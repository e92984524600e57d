#include "archiver_programs/lzh_zoo_archive.h"

#include <lha_reader.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/crc16.h"
#include "archiver_programs/lh5.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zoo_lzw.h"

namespace goby::archivers {
namespace {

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

constexpr std::size_t block_size = 65536;

// length bytes of the source from at handed out in blocks; false when a block cannot be
// read or the sink stops.
bool each_block(const ByteSource& source, std::uint64_t at, std::uint64_t length,
                const ContentSink& sink) {
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t count = std::min<std::uint64_t>(block_size, length - done);
        const auto block = source.read(at + done, count);
        if (!block || !sink(*block)) return false;
        done += count;
    }
    return true;
}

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

constexpr std::uint32_t zoo_tag = 0xfdc4a7dc;
constexpr std::size_t zoo_header_size = 42;
constexpr std::size_t zoo_entry_size = 56;
constexpr std::uint64_t four_byte_limit = 0xffffffffu;  // sizes and ZOO offsets have four bytes

int zoo_method_number(const std::string& method) {
    return method == "lzw" ? 1 : method == "lh5" ? 2 : 0;
}

// A ZOO member's data, lying from data_at in the source, decoded by its method and
// checked against its size and CRC.
bool unpack_zoo_data(const ByteSource& source, const PackedMember& member, std::uint64_t data_at,
                     const ContentSink& sink) {
    std::uint16_t crc = 0;
    std::uint64_t got = 0;
    const ContentSink checked = [&](std::string_view block) {
        crc = crc16(block, crc);
        got += block.size();
        return sink(block);
    };
    bool sound = false;
    if (member.method == "stored") {
        sound = member.packed_size == member.size &&
                each_block(source, data_at, member.packed_size, checked);
    } else if (member.method == "lzw") {
        ZooLzwDecoder decoder(member.size, checked);
        sound = each_block(source, data_at, member.packed_size,
                           [&decoder](std::string_view block) { return decoder.feed(block); }) &&
                decoder.whole();
    } else {
        std::uint64_t read = 0;
        const PackedInput input = [&](char* buffer, std::size_t length) -> std::size_t {
            const std::uint64_t count = std::min<std::uint64_t>(length, member.packed_size - read);
            const auto bytes = source.read(data_at + read, count);
            if (!bytes) return 0;
            std::memcpy(buffer, bytes->data(), bytes->size());
            read += count;
            return static_cast<std::size_t>(count);
        };
        sound = lha_decode_stream("-lh5-", input, member.size, checked);
    }
    return sound && got == member.size && crc == member.crc;
}

}  // namespace

Contents read_lzh(const ByteSource& source) {
    return read_lzh_whole(source);
}

Contents read_lzh(std::string_view archive) {
    const std::string bytes(archive);
    return read_lzh_whole(TextBytes(bytes));
}

std::optional<PackedMember> ZooReader::damaged(const std::string& what) {
    damage_ = what;
    return std::nullopt;
}

std::optional<PackedMember> ZooReader::next() {
    current_.reset();
    if (ended_ || !damage_.empty()) return std::nullopt;
    const std::uint64_t size = source_.size();
    if (!started_) {
        started_ = true;
        const auto head = size < 34 ? std::nullopt : source_.read(0, 32);
        if (!head || little_endian(*head, 20, 4) != zoo_tag)
            return damaged("not a ZOO archive (no ZOO header)");
        at_ = little_endian(*head, 24, 4);
        if (((little_endian(*head, 28, 4) + at_) & 0xffffffffu) != 0)
            return damaged("the archive header is damaged");
    }
    const std::uint64_t at = at_;
    const std::string number_of = "member " + std::to_string(++count_);
    if (at + 51 > size) return damaged("cut off in the header of " + number_of + at_byte(at));
    const auto fixed = source_.read(at, std::min<std::uint64_t>(zoo_entry_size, size - at));
    if (!fixed) return damaged("cannot be read" + at_byte(at));
    const std::string_view entry = *fixed;
    if (little_endian(entry, 0, 4) != zoo_tag)
        return damaged("no ZOO header" + at_byte(at) + " (" + number_of + ")");
    const int type = static_cast<unsigned char>(entry[4]);
    const std::uint64_t next = little_endian(entry, 6, 4);
    if (next == 0) {
        ended_ = true;
        return std::nullopt;
    }
    if (next > size)
        return damaged("cut off in " + number_of + " (the archive ends before it does)");
    if (next <= at) return damaged("the header of " + number_of + at_byte(at) + " is damaged");
    PackedMember member;
    const int method = static_cast<unsigned char>(entry[5]);
    if (method > 2)
        return damaged(number_of + at_byte(at) + ": unknown method " + std::to_string(method));
    member.method = method == 1 ? "lzw" : method == 2 ? "lh5" : "stored";
    member.header_at = at;
    member.data_at = little_endian(entry, 10, 4);
    member.mtime = from_dos_time(static_cast<std::uint32_t>(little_endian(entry, 14, 2) << 16 |
                                                            little_endian(entry, 16, 2)));
    member.crc = static_cast<std::uint16_t>(little_endian(entry, 18, 2));
    member.size = little_endian(entry, 20, 4);
    member.packed_size = little_endian(entry, 24, 4);
    member.deleted = entry[30] != 0;
    const std::uint64_t comment_at = little_endian(entry, 32, 4);
    const std::uint64_t comment_size = little_endian(entry, 36, 2);
    member.short_name = std::string(entry.substr(38, 13));
    member.short_name = member.short_name.substr(0, member.short_name.find('\0'));
    member.name = member.short_name;
    member.header = std::string(entry.substr(0, 51));
    if (type == 2) {
        if (at + zoo_entry_size > size)
            return damaged("cut off in the header of " + number_of + at_byte(at));
        const std::uint64_t variable = little_endian(entry, 51, 2);
        if (at + zoo_entry_size + variable > size)
            return damaged("cut off in the header of " + number_of + at_byte(at));
        const auto whole = source_.read(at, zoo_entry_size + variable);
        if (!whole) return damaged("cannot be read" + at_byte(at));
        member.header = *whole;
        const std::string_view part = std::string_view(member.header).substr(zoo_entry_size);
        std::string copy = member.header;
        patch(copy, 54, 0, 2);
        if (crc16(copy) != little_endian(entry, 54, 2))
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
                const std::uint64_t attributes = little_endian(part, rest + 2, 3);
                if ((attributes >> 22) == 1) member.mode = attributes & 0777;
            }
            if (!long_name.empty()) member.name = long_name;
            if (!directory.empty()) member.name = directory + "/" + member.name;
        }
    }
    if (member.data_at > size || member.packed_size > size - member.data_at)
        return damaged(member.name + ": cut off (the archive ends inside its data)");
    if (comment_size > 0 && comment_at <= size && comment_size <= size - comment_at) {
        const auto comment = source_.read(comment_at, comment_size);
        if (comment) member.comment = *comment;
    }
    at_ = next;
    current_ = member;
    return member;
}

bool ZooReader::unpack(const ContentSink& sink) {
    return current_ && unpack_zoo_data(source_, *current_, current_->data_at, sink);
}

bool ZooReader::test() {
    return unpack([](std::string_view) { return true; });
}

Contents read_zoo(std::string_view archive) {
    const std::string bytes(archive);
    const TextBytes source(bytes);
    ZooReader reader(source);
    Contents out;
    while (auto member = reader.next()) {
        member->packed = bytes.substr(member->data_at, member->packed_size);
        out.members.push_back(std::move(*member));
    }
    out.damage = reader.damage();
    return out;
}

bool DescriptorOutput::write(std::string_view bytes) {
    if (!write_at(position_, bytes)) return false;
    position_ += bytes.size();
    return true;
}

bool DescriptorOutput::write_at(std::uint64_t at, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool DescriptorOutput::cut(std::uint64_t at) {
    if (::ftruncate(fd_, static_cast<off_t>(at)) != 0) return false;
    position_ = at;
    return true;
}

namespace {

// Bytes in memory as an output, for archives written in memory.
class TextOutput : public ArchiveOutput {
  public:
    explicit TextOutput(std::string& text) : text_(text) {}
    std::uint64_t position() const override { return text_.size(); }
    bool write(std::string_view bytes) override {
        text_ += bytes;
        return true;
    }
    bool write_at(std::uint64_t at, std::string_view bytes) override {
        text_.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        return true;
    }
    bool cut(std::uint64_t at) override {
        text_.resize(static_cast<std::size_t>(at));
        return true;
    }

  private:
    std::string& text_;
};

// A new member's LZH header, level 2, its sizes and CRCs filled in once it is packed.
std::string lzh_header(const PackedMember& member) {
    std::string file;
    std::string directory = split_directory(member.name, file);
    for (char& c : directory) c = c == '/' ? '\xff' : c;
    if (!directory.empty()) directory += '\xff';
    std::string h;
    put(h, 0, 2);
    h += member.method;
    put(h, member.packed_size, 4);
    put(h, member.size, 4);
    put(h, static_cast<std::uint64_t>(member.mtime), 4);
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
    return h;
}

// A new member's ZOO entry: type 2, with the long name, the directory and the Unix
// permissions in its variable part; its places are filled in where it is written.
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
    put(entry, member.packed_size, 4);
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

// The entry with the places of the member written from start: its data after it, then
// its comment, then the next entry.
void place_zoo_entry(std::string& entry, const PackedMember& member, std::uint64_t start) {
    const std::uint64_t data_at = start + entry.size();
    const std::uint64_t comment_at = data_at + member.packed_size;
    patch(entry, 6, comment_at + member.comment.size(), 4);
    patch(entry, 10, data_at, 4);
    entry[30] = member.deleted ? 1 : 0;
    patch(entry, 32, member.comment.empty() ? 0 : comment_at, 4);
    patch(entry, 36, member.comment.size(), 2);
    if (entry[4] == 2) {
        patch(entry, 54, 0, 2);
        patch(entry, 54, crc16(entry), 2);
    }
}

std::string zoo_archive_header() {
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
    return out;
}

}  // namespace

std::int64_t zoo_stored_time(std::int64_t seconds) {
    return from_dos_time(to_dos_time(seconds));
}

ArchiveWriter::ArchiveWriter(ArchiveOutput& out, bool zoo, int check_fd)
    : out_(out), zoo_(zoo), check_fd_(check_fd) {
    if (zoo_ && !out_.write(zoo_archive_header())) output_failed("");
}

bool ArchiveWriter::output_failed(const std::string& what) {
    failed_ = true;
    error_ = what.empty() ? std::string("cannot be written: ") + std::strerror(errno) : what;
    return false;
}

bool ArchiveWriter::copy(const PackedMember& member, const ByteSource& from,
                         std::uint64_t data_at) {
    if (failed_) return false;
    const std::uint64_t start = out_.position();
    std::string header = member.header;
    if (zoo_) {
        if (header.empty()) header = zoo_entry(member);
        if (start + header.size() + member.packed_size + member.comment.size() + zoo_entry_size >
            four_byte_limit)
            return output_failed("would reach 4 GiB, more than a ZOO archive holds");
        place_zoo_entry(header, member, start);
    }
    if (!out_.write(header)) return output_failed("");
    const auto written = [this](std::string_view block) {
        return out_.write(block) || output_failed("");
    };
    const bool copied = each_block(from, data_at, member.packed_size, written);
    if (failed_) return false;
    if (!copied)
        return output_failed(visible_text(member.name) + " cannot be read from the old archive");
    if (zoo_ && !out_.write(member.comment)) return output_failed("");
    return true;
}

bool FileInput::rewind() {
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::optional<std::string_view> FileInput::next() {
    while (true) {
        const ssize_t count = ::read(fd_, block_.data(), block_.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        return std::string_view(block_.data(), static_cast<std::size_t>(count));
    }
}

namespace {

// Bytes in memory as the content of a new member.
class TextInput : public ContentInput {
  public:
    explicit TextInput(std::string_view text) : text_(text) {}
    std::uint64_t expected_size() const override { return text_.size(); }
    bool rewind() override {
        at_ = 0;
        return true;
    }
    std::optional<std::string_view> next() override {
        const std::string_view block = text_.substr(at_, std::min(text_.size() - at_, block_size));
        at_ += block.size();
        return block;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A member's packed data decoded from the file they are written to, in a thread of its
// own that follows the writer: the read-back check of the new archive takes no time of
// its own. It never blocks the writer; where it cannot run, the check decodes later.
class FollowingDecode {
  public:
    FollowingDecode(int fd, std::uint64_t data_at, std::uint64_t size)
        : fd_(fd), at_(data_at), available_(data_at), size_(size) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return;
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        // Its signals are the writer's to take.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        started_ = pthread_create(&thread_, &attributes, run, this) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        pthread_attr_destroy(&attributes);
    }
    ~FollowingDecode() { stop(true); }
    FollowingDecode(const FollowingDecode&) = delete;
    FollowingDecode& operator=(const FollowingDecode&) = delete;

    // The data are in the file up to end.
    void written(std::uint64_t end) {
        const std::lock_guard lock(mutex_);
        available_ = end;
        more_.notify_one();
    }
    // The data end at end: whether they decoded to size bytes of this CRC.
    bool sound(std::uint64_t end, std::uint64_t size, std::uint16_t crc) {
        written(end);
        stop(false);
        return started_ && decoded_ && size == size_ && crc == crc_;
    }

  private:
    void stop(bool cancel) {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            cancelled_ = cancelled_ || cancel;
            more_.notify_one();
        }
        if (started_ && !joined_) pthread_join(thread_, nullptr);
        joined_ = true;
    }
    static void* run(void* self) {
        auto& follow = *static_cast<FollowingDecode*>(self);
        const PackedInput input = [&follow](char* buffer, std::size_t length) {
            return follow.read(buffer, length);
        };
        const ContentSink sink = [&follow](std::string_view block) {
            follow.crc_ = crc16(block, follow.crc_);
            return true;
        };
        follow.decoded_ = lha_decode_stream("-lh5-", input, follow.size_, sink);
        return nullptr;
    }
    // lhasa asks a few bytes at a time: the file is read in blocks as they are written.
    std::size_t read(char* buffer, std::size_t length) {
        if (taken_ == block_.size()) {
            std::uint64_t count = 0;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [this] { return cancelled_ || closed_ || available_ > at_; });
                if (cancelled_) return 0;
                count = std::min<std::uint64_t>(block_size, available_ - at_);
            }
            block_.resize(static_cast<std::size_t>(count));
            taken_ = 0;
            for (std::size_t done = 0; done < block_.size();) {
                const ssize_t got = ::pread(fd_, block_.data() + done, block_.size() - done,
                                            static_cast<off_t>(at_ + done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    block_.clear();
                    return 0;
                }
                done += static_cast<std::size_t>(got);
            }
            at_ += count;
            if (count == 0) return 0;
        }
        const std::size_t count = std::min(length, block_.size() - taken_);
        std::memcpy(buffer, block_.data() + taken_, count);
        taken_ += count;
        return count;
    }

    const int fd_;
    std::uint64_t at_;  // read up to here (the thread's)
    std::string block_;
    std::size_t taken_ = 0;
    std::mutex mutex_;
    std::condition_variable more_;
    std::uint64_t available_;
    bool closed_ = false;
    bool cancelled_ = false;
    const std::uint64_t size_;
    std::uint16_t crc_ = 0;
    bool decoded_ = false;
    pthread_t thread_{};
    bool started_ = false;
    bool joined_ = false;
};

}  // namespace

// The most a new member may hold: past it the sizes and places of the format do not
// reach (four bytes each).
std::uint64_t ArchiveWriter::size_limit() const {
    return zoo_ ? four_byte_limit - std::min(four_byte_limit, out_.position() + 1024)
                : four_byte_limit;
}

bool ArchiveWriter::too_large() {
    error_ = zoo_ ? "too large: the archive would reach 4 GiB, more than ZOO holds"
                  : "4 GiB or more, more than an LZH member holds";
    return false;
}

// The content read from its start in blocks, its size and CRC taken, and packed (or
// stored) after what is written; false when it cannot be read or the archive written,
// or, packing, once the packed form is no smaller than the content.
bool ArchiveWriter::stream(ContentInput& content, PackedMember& member, bool store,
                           const PackProgress& progress) {
    const std::uint64_t data_at = out_.position();
    std::optional<FollowingDecode> follow;
    if (!store && !zoo_ && check_fd_ >= 0)
        follow.emplace(check_fd_, data_at, content.expected_size());
    const ContentSink written = [&](std::string_view block) {
        if (!out_.write(block)) return output_failed("");
        if (follow) follow->written(out_.position());
        return true;
    };
    std::unique_ptr<StreamEncoder> encoder;
    if (!store && zoo_) encoder = std::make_unique<ZooLzwEncoder>(written);
    if (!store && !zoo_) encoder = std::make_unique<Lh5Encoder>(written);
    const std::uint64_t expected = content.expected_size();
    const std::uint64_t limit = size_limit();
    member.crc = 0;
    member.size = 0;
    if (!content.rewind()) {
        error_ = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    while (true) {
        const auto block = content.next();
        if (!block) {
            error_ = std::string("cannot be read (") + std::strerror(errno) + ")";
            return false;
        }
        if (block->empty()) break;
        member.crc = crc16(*block, member.crc);
        member.size += block->size();
        if (member.size > limit) return too_large();
        const bool sound = store ? written(*block) : encoder->write(*block);
        if (!sound) return false;
        if (progress && !progress(member.size, std::max(expected, member.size))) {
            error_ = "stopped";
            return false;
        }
        if (!store && encoder->packed_size() >= std::max(expected, member.size)) return false;
    }
    if (store) return true;
    if (!encoder->finish()) return false;
    if (member.size == 0 || encoder->packed_size() >= member.size) return false;
    member.checked = follow && follow->sound(out_.position(), member.size, member.crc);
    return true;
}

std::optional<PackedMember> ArchiveWriter::pack(PackedMember member, ContentInput& content,
                                                const PackProgress& progress) {
    if (failed_) return std::nullopt;
    error_.clear();
    member.short_name = member.short_name.substr(0, 12);
    member.mtime = zoo_ ? zoo_stored_time(member.mtime) : member.mtime;
    member.mode = member.mode & (zoo_ ? 0777 : 07777);
    member.method = zoo_ ? "lzw" : "-lh5-";
    member.deleted = member.directory = member.link = false;
    if (!zoo_) member.comment.clear();
    if (content.expected_size() > size_limit()) return too_large(), std::nullopt;
    const std::uint64_t start = out_.position();
    std::string header = zoo_ ? zoo_entry(member) : lzh_header(member);
    if (!out_.write(header)) return output_failed(""), std::nullopt;
    const std::uint64_t data_at = out_.position();
    // Packed straight into the archive; where that does not shrink it, the content is
    // read again and stored in its place.
    bool packed = stream(content, member, false, progress);
    if (!packed && !failed_ && error_.empty()) {
        member.method = zoo_ ? "stored" : "-lh0-";
        if (!out_.cut(data_at)) return output_failed(""), std::nullopt;
        packed = stream(content, member, true, progress);
    }
    if (!packed) {
        if (!failed_ && !out_.cut(start)) output_failed("");
        return std::nullopt;
    }
    member.packed_size = out_.position() - data_at;
    if (zoo_ && !out_.write(member.comment)) return output_failed(""), std::nullopt;
    header = zoo_ ? zoo_entry(member) : lzh_header(member);
    if (zoo_) place_zoo_entry(header, member, start);
    if (!out_.write_at(start, header)) return output_failed(""), std::nullopt;
    member.header = header;
    member.header_at = start;
    member.data_at = data_at;
    return member;
}

bool ArchiveWriter::finish() {
    if (failed_) return false;
    if (!zoo_) return out_.write(std::string(1, '\0')) || output_failed("");
    // The end: an entry that points nowhere.
    const std::uint64_t end = out_.position();
    std::string last;
    put(last, zoo_tag, 4);
    last.push_back(1);
    last.push_back(0);
    put(last, 0, 4);
    put(last, end + zoo_entry_size, 4);
    last.resize(zoo_entry_size, '\0');
    return out_.write(last) || output_failed("");
}

namespace {

PackedMember pack_in_memory(const std::string& name, const std::string& short_name,
                            std::string_view content, std::int64_t mtime, unsigned mode, bool zoo) {
    TextInput input(content);
    std::string archive;
    TextOutput out(archive);
    ArchiveWriter writer(out, zoo);
    const std::uint64_t start = out.position();
    PackedMember wanted;
    wanted.name = name;
    wanted.short_name = short_name;
    wanted.mtime = mtime;
    wanted.mode = mode;
    PackedMember member = *writer.pack(wanted, input);
    member.packed = archive.substr(static_cast<std::size_t>(member.data_at));
    member.header_at -= start;
    member.data_at -= start;
    return member;
}

std::string write_in_memory(const std::vector<PackedMember>& members, bool zoo) {
    std::string archive;
    TextOutput out(archive);
    ArchiveWriter writer(out, zoo);
    for (const PackedMember& member : members) writer.copy(member, TextBytes(member.packed), 0);
    writer.finish();
    return archive;
}

}  // namespace

PackedMember pack_lzh_member(const std::string& name, std::string_view content, std::int64_t mtime,
                             unsigned mode) {
    return pack_in_memory(name, "", content, mtime, mode, false);
}

PackedMember pack_zoo_member(const std::string& name, const std::string& short_name,
                             std::string_view content, std::int64_t mtime, unsigned mode) {
    return pack_in_memory(name, short_name, content, mtime, mode, true);
}

std::string write_lzh(const std::vector<PackedMember>& members) {
    return write_in_memory(members, false);
}

std::string write_zoo(const std::vector<PackedMember>& members) {
    return write_in_memory(members, true);
}

std::optional<std::string> unpack_member(const PackedMember& member, bool zoo) {
    std::string out;
    const auto keep = [&out](std::string_view block) {
        out += block;
        return true;
    };
    if (zoo) {
        if (!unpack_zoo_data(TextBytes(member.packed), member, 0, keep)) return std::nullopt;
        return out;
    }
    const std::string bytes = member.header + member.packed;
    const TextBytes source(bytes);
    LzhReader reader(source);
    if (!reader.next() || !reader.unpack(keep)) return std::nullopt;
    return out;
}

}  // namespace goby::archivers
