#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/plan.h"

// A ZIP archive's central directory, read by the program itself: for the listing
// it sorts and for checking what a run really stored.
namespace goby::archivers {

struct ZipEntry {
    std::string name;
    std::string comment;
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    std::uint64_t local_offset = 0;  // of its local header
    std::uint16_t method = 0;
    std::uint16_t flags = 0;  // the general purpose bits
    std::uint16_t dos_date = 0;
    std::uint16_t dos_time = 0;
    std::uint32_t crc = 0;
    bool encrypted = false;
    bool link = false;  // made on Unix with the mode of a symbolic link
    bool operator==(const ZipEntry&) const = default;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in archive order
    std::string comment;
};

// From the bytes at the end of the file (tail) and a reader of any range of it.
struct ByteSource {
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const = 0;
};
// The little-endian number of width bytes at bytes[at], as every archive header holds them.
inline std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<ZipDirectory> read_zip_directory(const ByteSource& source);
std::optional<ZipDirectory> read_zip_file(const std::string& path);

// Sets the UTF-8 flag (bit 11) in both headers of every member whose name is UTF-8
// and not plain ASCII, which Info-ZIP's zip leaves unset. The directory as it now
// stands, read once for every check that follows; none when the archive cannot be
// read or written.
std::optional<ZipDirectory> mark_utf8_names(const std::string& path);

// The listing of a view switch, line by line.
std::vector<std::string> format_zip_listing(const ZipDirectory& directory,
                                            const ZipListing& listing,
                                            const std::string& archive_name);

// Bytes in memory as a byte source.
class TextBytes : public ByteSource {
  public:
    explicit TextBytes(const std::string& text) : text_(text) {}
    std::uint64_t size() const override { return text_.size(); }
    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const override {
        if (offset > text_.size() || length > text_.size() - offset) return std::nullopt;
        return text_.substr(offset, length);
    }

  private:
    const std::string& text_;
};

// A host file as a byte source.
class FileBytes : public ByteSource {
  public:
    explicit FileBytes(const std::string& path);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    bool is_open() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace goby::archivers
