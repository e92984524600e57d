#include "archiver_programs/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <poll.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archiver_programs/held_signals.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/regular_file.h"

namespace goby::archivers {
namespace {

constexpr std::size_t block_size = 1 << 16;

// libarchive gives names in the locale's character set: under a UTF-8 one, a name
// marked UTF-8 keeps its bytes, as does a name in no known set.
class Utf8Names {
  public:
    explicit Utf8Names(locale_t utf8) : earlier_(utf8 != nullptr ? ::uselocale(utf8) : nullptr) {}
    ~Utf8Names() {
        if (earlier_ != nullptr) ::uselocale(earlier_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t earlier_;
};

locale_t utf8_locale() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return utf8;
}

ZipMemberInfo::Type type_of(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return ZipMemberInfo::Type::file;
        case AE_IFDIR:
            return ZipMemberInfo::Type::directory;
        case AE_IFLNK:
            return ZipMemberInfo::Type::link;
        default:
            return ZipMemberInfo::Type::other;
    }
}

std::string error_of(struct archive* archive) {
    const char* text = archive_error_string(archive);
    std::string error = text != nullptr ? text : "unknown error";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return visible_text(error);
}

// A line typed on the terminal, the signal held ending the wait.
std::optional<std::string> read_line(int fd) {
    std::string line;
    line.reserve(256);  // no copies left behind by growing
    while (true) {
        if (HeldSignals::received() != 0) return std::nullopt;
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::explicit_bzero(line.data(), line.size());
            return std::nullopt;
        }
        if (c == '\n' || c == '\r') return line;
        line += c;
    }
}

}  // namespace

std::optional<std::string> password_from_terminal(const std::string& prompt) {
    if (::isatty(0) != 1) return std::nullopt;
    struct termios before {};
    if (::tcgetattr(0, &before) != 0) return std::nullopt;
    std::printf("%s", prompt.c_str());
    std::fflush(stdout);
    struct termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(0, TCSAFLUSH, &quiet);
    std::optional<std::string> password = read_line(0);
    ::tcsetattr(0, TCSAFLUSH, &before);
    if (!password) std::printf("\n");
    // Enter alone: no password is given.
    if (password && password->empty()) password.reset();
    std::fflush(stdout);
    return password;
}

std::optional<std::string> member_password(const std::string& name, bool again) {
    return password_from_terminal(std::string(again ? "That password is not its own. " : "") +
                                  visible_text(name) + " is encrypted; its password: ");
}

ZipReader::ZipReader(const std::string& path, AskPassword ask)
    : archive_(archive_read_new()), ask_(std::move(ask)) {
    const Utf8Names names(utf8_locale());
    archive_read_support_format_zip_seekable(archive_);
    archive_read_set_passphrase_callback(archive_, this, &ZipReader::on_passphrase);
    const int fd = open_regular_file(path);
    if (fd < 0) {
        failure_ = std::string("cannot be opened: ") +
                   (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return;
    }
    // libarchive reads the descriptor but leaves closing it to us.
    fd_ = fd;
    if (archive_read_open_fd(archive_, fd, block_size) != ARCHIVE_OK) {
        failure_ = error_of(archive_);
        archive_read_free(archive_);
        archive_ = nullptr;
    }
}

ZipReader::~ZipReader() {
    if (archive_ != nullptr) archive_read_free(archive_);
    if (fd_ >= 0) ::close(fd_);
    ::explicit_bzero(password_.data(), password_.size());
}

ZipReader::Step ZipReader::next(ZipMemberInfo& info) {
    if (archive_ == nullptr) return Step::broken;
    const Utf8Names names(utf8_locale());
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return Step::end;
    if (status < ARCHIVE_WARN) {
        failure_ = error_of(archive_);
        return Step::broken;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) {
        failure_ = "a member's name cannot be read (" + error_of(archive_) + ")";
        return Step::broken;
    }
    info.name = name;
    info.size = archive_entry_size_is_set(entry) != 0
                    ? static_cast<std::uint64_t>(archive_entry_size(entry))
                    : 0;
    info.mtime = archive_entry_mtime(entry);
    info.mode = archive_entry_perm(entry) & 0777;
    info.type = type_of(entry);
    info.encrypted = archive_entry_is_encrypted(entry) != 0;
    member_ = info.name;
    asked_for_member_ = 0;
    return Step::member;
}

ZipReader::Data ZipReader::read(const std::function<bool(std::string_view)>& sink) {
    const Utf8Names names(utf8_locale());
    while (true) {
        const void* block = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(archive_, &block, &length, &offset);
        if (status == ARCHIVE_EOF) return Data::whole;
        if (status != ARCHIVE_OK) {
            failure_ = error_of(archive_);
            if (failure_.find("assphrase") == std::string::npos) return Data::damaged;
            return any_given_ ? Data::wrong_password : Data::needs_password;
        }
        // libarchive may end a member with an empty block that points nowhere.
        if (length > 0 && !sink(std::string_view(static_cast<const char*>(block), length)))
            return Data::stopped;
    }
}

bool ZipReader::unknown_method() const {
    return failure_.find("Unsupported ZIP compression method") != std::string::npos;
}

const char* ZipReader::on_passphrase(struct archive*, void* self) {
    auto* reader = static_cast<ZipReader*>(self);
    ::explicit_bzero(reader->password_.data(), reader->password_.size());
    reader->password_.clear();
    constexpr int most_asked = 3;
    if (!reader->ask_ || reader->asked_for_member_ >= most_asked) return nullptr;
    std::optional<std::string> given = reader->ask_(reader->member_, reader->asked_for_member_ > 0);
    ++reader->asked_for_member_;
    if (!given) {
        reader->asked_for_member_ = most_asked;
        return nullptr;
    }
    // libarchive keeps its own copy (and wipes it when freed); ours goes at the next ask.
    reader->password_.assign(*given);
    ::explicit_bzero(given->data(), given->size());
    reader->any_given_ = true;
    return reader->password_.c_str();
}

}  // namespace goby::archivers
