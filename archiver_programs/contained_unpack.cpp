#include "archiver_programs/contained_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "archiver_programs/archive_readers.h"
#include "archiver_programs/checksums.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/names.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/host_temporaries.h"

namespace goby::archivers {
namespace {

std::vector<std::string> parts_of(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The destination as it is now, followed if it is a link: it was chosen.
int open_destination(const std::string& destination) {
    return ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The directory of these parts below the open destination, made where missing; -1
// (and why) when a part of the way is a link or not a directory, or cannot be made.
int open_inside(int destination, const std::vector<std::string>& parts, std::string& why) {
    FileDescriptor dir(destination < 0 ? -1 : ::fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (dir.get() < 0) {
        why = "the directory cannot be opened; not unpacked";
        return -1;
    }
    for (const std::string& part : parts) {
        int next =
            ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
                why = visible_text(part) + " cannot be made: " + std::strerror(errno) +
                      "; not unpacked";
                return -1;
            }
            next =
                ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            why = visible_text(part) + " on its way is a link or not a directory; not unpacked";
            return -1;
        }
        dir.reset(next);
    }
    return dir.release();
}

// from takes the name to: over what is there when replacing (a link there is replaced
// itself, never written through), else only while the name is free (EEXIST: a file
// appeared there meanwhile, and stays). Where the file system renames without that
// check (NFS, 9p, some FUSE), a hard link takes the name as exclusively.
bool put_in_place(int from_dir, const char* from, int to_dir, const char* to, bool replacing) {
    if (replacing) return ::renameat(from_dir, from, to_dir, to) == 0;
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL || ::linkat(from_dir, from, to_dir, to, 0) != 0) return false;
    ::unlinkat(from_dir, from, 0);
    return true;
}

bool replaces(Existing existing, const AskReplace& ask, const std::string& shown,
              std::int64_t member_mtime, const struct stat& there) {
    switch (existing) {
        case Existing::replace:
            return true;
        case Existing::ask:
            return ask(visible_text(shown));
        case Existing::newer:
        case Existing::freshen:
            return member_mtime > there.st_mtime;
        case Existing::keep:
            break;
    }
    return false;
}

class Mover {
  public:
    Mover(const std::string& stage, const Unpack& unpack, ArchiveKind kind, const AskReplace& ask)
        : stage_(stage),
          unpack_(unpack),
          kind_(kind),
          ask_(ask),
          destination_(open_destination(unpack.destination)) {
        for (const Member& member : unpack.members) {
            std::string name = member.name;
            while (name.ends_with('/')) name.pop_back();
            members_.emplace(name, &member);
        }
    }

    UnpackOutcome move_all() {
        std::error_code error;
        std::vector<std::filesystem::path> found;
        for (auto it = std::filesystem::recursive_directory_iterator(stage_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            found.push_back(it->path());
        std::sort(found.begin(), found.end());
        std::set<std::string> seen;
        for (const std::filesystem::path& path : found) {
            const std::string relative = path.lexically_relative(stage_).generic_string();
            seen.insert(relative);
            take(path.string(), relative);
        }
        if (unpack_.every_member) {
            for (const auto& [name, member] : members_) {
                if (seen.count(name) == 0) fail(name, "not unpacked by the tool");
            }
        }
        return std::move(out_);
    }

  private:
    void fail(const std::string& name, const std::string& why) {
        out_.lines.push_back(visible_text(name) + ": " + why);
        out_.failed = true;
    }

    void take(const std::string& path, const std::string& relative) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            const FileDescriptor dir(open_directory(parts_of(relative), relative));
            return;
        }
        const auto member = members_.find(relative);
        if (!S_ISREG(st.st_mode)) {
            out_.lines.push_back(visible_text(relative) + ": not a plain file; not unpacked");
            out_.partly = true;
            return;
        }
        if (member == members_.end())
            return fail(relative, "not a member of the archive; not unpacked");
        const auto sum = file_sum(checksum_of(kind_), path);
        if (!sum || sum->size != member->second->size || sum->crc != member->second->crc)
            return fail(relative, "fails its CRC check; not unpacked");
        place(path, relative, st);
    }

    int open_directory(const std::vector<std::string>& parts, const std::string& shown) {
        std::string why;
        const int dir = open_inside(destination_.get(), parts, why);
        if (dir < 0) fail(shown, why);
        return dir;
    }

    void place(const std::string& path, const std::string& relative, const struct stat& staged) {
        std::vector<std::string> parts = parts_of(relative);
        const std::string leaf = parts.back();
        parts.pop_back();
        const FileDescriptor dir(open_directory(parts, relative));
        if (dir.get() < 0) return;
        struct stat there {};
        const bool exists = ::fstatat(dir.get(), leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(there.st_mode))
            return fail(relative, "a directory of that name is there; not unpacked");
        if (!exists && unpack_.existing == Existing::freshen) return;
        if (exists && !replaces(unpack_.existing, ask_, relative, staged.st_mtime, there)) {
            ++out_.kept;
            return;
        }
        if (!put_in_place(AT_FDCWD, path.c_str(), dir.get(), leaf.c_str(), exists)) {
            if (errno == EEXIST) {
                ++out_.kept;
                return;
            }
            fail(relative, std::string("cannot be put in place: ") + std::strerror(errno));
        }
    }

    const std::string& stage_;
    const Unpack& unpack_;
    ArchiveKind kind_;
    const AskReplace& ask_;
    const FileDescriptor destination_;
    std::map<std::string, const Member*> members_;
    UnpackOutcome out_;
};

}  // namespace

bool climbs_out(std::string_view name) {
    if (name.starts_with('/') || name.starts_with('\\') || is_dos_path(name)) return true;
    for (const std::string& part : parts_of(name)) {
        if (part == "..") return true;
    }
    return false;
}

InsideName inside_name(std::string_view stored) {
    InsideName inside;
    if (is_dos_path(stored)) {
        stored.remove_prefix(2);
        inside.dropped = true;
    }
    if (stored.starts_with('/') || stored.starts_with('\\')) inside.dropped = true;
    for (const std::string& part : parts_of(stored)) {
        if (part == "." || part == "..") {
            inside.dropped = true;
            continue;
        }
        if (!inside.path.empty()) inside.path += '/';
        inside.path += part;
    }
    return inside;
}

std::string dropped_parts_line(std::string_view stored, std::string_view path) {
    return visible_text(stored) + ": unpacked as " + visible_text(path) +
           " (a leading /, a drive and . and .. parts dropped)";
}

std::string no_name_left_line(std::string_view stored) {
    return visible_text(stored) + ": no name is left inside the directory; skipped";
}

std::string second_member_line(std::string_view stored) {
    return visible_text(stored) + ": a second member of that name; not unpacked";
}

AskReplace ask_as_unzip() {
    return [all = false, none = false](const std::string& shown) mutable {
        if (all || none) return all;
        std::printf("%s exists; replace it? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
        std::fflush(stdout);
        char answer[16] = "";
        if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
        all = answer[0] == 'A';
        none = answer[0] == 'N';
        return all || answer[0] == 'y' || answer[0] == 'Y';
    };
}

ContainedWriter::ContainedWriter(const std::string& destination, Existing existing, AskReplace ask)
    : destination_(destination),
      destination_fd_(open_destination(destination)),
      destination_error_(destination_fd_ < 0 ? errno : 0),
      existing_(existing),
      ask_(std::move(ask)) {}

ContainedWriter::~ContainedWriter() {
    abandon();
    if (destination_fd_ >= 0) ::close(destination_fd_);
}

void ContainedWriter::fail(const std::string& shown, const std::string& why) {
    out_.lines.push_back(visible_text(shown) + ": " + why);
    out_.failed = true;
}

ContainedWriter::Begin ContainedWriter::begin(const std::string& path, const std::string& shown,
                                              std::int64_t mtime, unsigned mode) {
    std::vector<std::string> parts = parts_of(path);
    leaf_ = parts.back();
    parts.pop_back();
    std::string why;
    FileDescriptor dir(open_inside(destination_fd_, parts, why));
    if (dir.get() < 0) {
        fail(shown, why);
        return Begin::refused;
    }
    struct stat there {};
    replacing_ = ::fstatat(dir.get(), leaf_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing_ && S_ISDIR(there.st_mode)) {
        fail(shown, "a directory of that name is there; not unpacked");
        return Begin::refused;
    }
    if (!replacing_ && existing_ == Existing::freshen) return Begin::kept;
    if (replacing_ && !replaces(existing_, ask_, shown, mtime, there)) {
        ++out_.kept;
        return Begin::kept;
    }
    // Recorded, so that what a run killed before its end left is swept, and nothing else.
    std::string dir_path = destination_;
    for (const std::string& part : parts) dir_path = join_host_path(dir_path, part);
    // No set-user-ID or sticky bit comes from an archive.
    const unsigned permissions = mode & 0777;
    fd_ = make_own_file(records_, dir.get(), dir_path, stage_prefix,
                        permissions != 0 ? permissions : 0666, temp_);
    if (fd_ < 0 || ::fstat(fd_, &made_) != 0) {
        fail(shown, std::string("cannot be written: ") + std::strerror(errno));
        if (fd_ >= 0) ::unlinkat(dir.get(), temp_.c_str(), 0);
        abandon();
        return Begin::failed;
    }
    directory_ = dir.release();
    shown_ = shown;
    mtime_ = mtime;
    return Begin::writing;
}

bool ContainedWriter::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (write_all(fd_, bytes)) return true;
    fail(shown_, std::string("cannot be written: ") + std::strerror(errno));
    abandon();
    return false;
}

ContainedWriter::Finish ContainedWriter::finish() {
    if (fd_ < 0) return Finish::failed;
    const struct timespec times[2] = {{static_cast<time_t>(mtime_), 0},
                                      {static_cast<time_t>(mtime_), 0}};
    ::futimens(fd_, times);
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    Finish finished = Finish::placed;
    if (!closed) {
        fail(shown_, std::string("cannot be written: ") + std::strerror(errno));
        finished = Finish::failed;
    } else if (!put_in_place(directory_, temp_.c_str(), directory_, leaf_.c_str(), replacing_)) {
        finished = errno == EEXIST ? Finish::kept : Finish::failed;
        if (errno == EEXIST)
            ++out_.kept;
        else
            fail(shown_, std::string("cannot be put in place: ") + std::strerror(errno));
    } else {
        forget_own_temporary(records_, made_);
        temp_.clear();
    }
    abandon();
    return finished;
}

void ContainedWriter::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (directory_ >= 0) {
        if (!temp_.empty() && ::unlinkat(directory_, temp_.c_str(), 0) == 0)
            forget_own_temporary(records_, made_);
        ::close(directory_);
    }
    directory_ = -1;
    temp_.clear();
}

bool ContainedWriter::make_directory(const std::string& path, const std::string& shown) {
    std::string why;
    const FileDescriptor dir(open_inside(destination_fd_, parts_of(path), why));
    if (dir.get() < 0) fail(shown, why);
    return dir.get() >= 0;
}

UnpackOutcome move_into(const std::string& stage, const Unpack& unpack, ArchiveKind kind,
                        const AskReplace& ask) {
    return Mover(stage, unpack, kind, ask).move_all();
}

}  // namespace goby::archivers
