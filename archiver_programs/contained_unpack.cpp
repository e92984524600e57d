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

class Mover {
  public:
    Mover(const std::string& stage, const Unpack& unpack, ArchiveKind kind,
          const std::function<bool(const std::string&)>& ask)
        : stage_(stage), unpack_(unpack), kind_(kind), ask_(ask) {
        for (const UnpackMember& member : unpack.members) {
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

    // The directory of these parts below the destination, made where missing; -1 when
    // a part of the way is a link or not a directory.
    int open_directory(const std::vector<std::string>& parts, const std::string& shown) {
        FileDescriptor dir(::open(unpack_.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) {
            fail(shown, "the directory cannot be opened; not unpacked");
            return -1;
        }
        for (const std::string& part : parts) {
            int next =
                ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && ::mkdirat(dir.get(), part.c_str(), 0777) == 0)
                next = ::openat(dir.get(), part.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                fail(shown, part + " on its way is a link or not a directory; not unpacked");
                return -1;
            }
            dir.reset(next);
        }
        return dir.release();
    }

    bool replaces(const std::string& relative, const struct stat& staged,
                  const struct stat& there) {
        switch (unpack_.existing) {
            case Existing::replace:
                return true;
            case Existing::ask:
                return ask_(visible_text(relative));
            case Existing::newer:
            case Existing::freshen:
                return staged.st_mtime > there.st_mtime;
            case Existing::keep:
                break;
        }
        return false;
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
        if (exists && !replaces(relative, staged, there)) {
            ++out_.kept;
            return;
        }
        // A link there is replaced itself, never written through.
        const unsigned flags = exists ? 0 : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, path.c_str(), dir.get(), leaf.c_str(), flags) != 0) {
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
    const std::function<bool(const std::string&)>& ask_;
    std::map<std::string, const UnpackMember*> members_;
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

UnpackOutcome move_into(const std::string& stage, const Unpack& unpack, ArchiveKind kind,
                        const std::function<bool(const std::string&)>& ask) {
    return Mover(stage, unpack, kind, ask).move_all();
}

}  // namespace goby::archivers
