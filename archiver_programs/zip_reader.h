#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct archive;

// A ZIP archive read through libarchive, member by member, each member's data handed
// out in blocks: whatever the archive's size, the memory of one block. libarchive
// decodes every method other programs use (stored, deflate, bzip2, LZMA, XZ,
// Zstandard, PPMd), zip64, both encryptions, and checks each member's CRC (or its
// authentication code) and sizes.
namespace goby::archivers {

struct ZipMemberInfo {
    enum class Type { file, directory, link, other };
    std::string name;  // as stored, or from Info-ZIP's Unicode path field; "/" between parts
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    unsigned mode = 0;  // permission bits; 0 when the archive gives none
    Type type = Type::file;
    bool encrypted = false;
};

// A password for the member named, asked on the terminal; again: the last one given
// did not open it. None: no more are asked.
using AskPassword = std::function<std::optional<std::string>(const std::string& name, bool again)>;

// The password asked on the terminal (standard input) without echo; none without a
// terminal, for Enter alone, at end of input, or when a signal came while it was asked.
std::optional<std::string> password_from_terminal(const std::string& prompt);
// An encrypted member's password, asked that way.
std::optional<std::string> member_password(const std::string& name, bool again);

class ZipReader {
  public:
    // ask may be empty: encrypted members then fail as needing a password.
    ZipReader(const std::string& path, AskPassword ask);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    enum class Step { member, end, broken };
    // The next member's header; broken: failure() says why.
    Step next(ZipMemberInfo& info);

    enum class Data { whole, damaged, needs_password, wrong_password, stopped };
    // The current member's data, block by block, to sink (false from it stops the
    // reading). whole only when every byte was read and passed the member's checks.
    Data read(const std::function<bool(std::string_view)>& sink);

    const std::string& failure() const { return failure_; }
    // The last read failed on a method libarchive lacks (Deflate64, Implode, Shrink).
    bool unknown_method() const;

  private:
    static const char* on_passphrase(struct archive*, void* self);

    struct archive* archive_ = nullptr;
    int fd_ = -1;
    AskPassword ask_;
    std::string failure_;
    std::string member_;        // whose password is asked
    std::string password_;      // the last one given, wiped when done with
    int asked_for_member_ = 0;  // passwords asked for this member
    bool any_given_ = false;
};

}  // namespace goby::archivers
