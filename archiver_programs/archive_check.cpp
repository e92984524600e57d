#include "archiver_programs/archive_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "archiver_programs/checksums.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/names.h"
#include "platform/dos/dos_save.h"

namespace goby::archivers {

std::optional<std::string> archive_target(const std::string& archive) {
    const auto followed = link_target(archive);
    if (!followed) return std::nullopt;
    char resolved[PATH_MAX];
    return ::realpath(followed->c_str(), resolved) == nullptr ? *followed : std::string(resolved);
}

HostCommand full_test_command(ArchiveKind kind, const std::string& path,
                              const std::vector<ArcEntry>& arc_entries) {
    switch (kind) {
        case ArchiveKind::zip:
            return HostCommand{{"unzip", "-tqq", path}, ""};
        case ArchiveKind::lzh:
            return HostCommand{{"lhasa", "t", path}, ""};
        case ArchiveKind::zoo:
            return HostCommand{{"lsar", "-t", path}, ""};
        case ArchiveKind::arc:
            break;
    }
    // arc cannot decode PAK's own methods; lsar can.
    for (const ArcEntry& entry : arc_entries) {
        if (entry.method > 9) return HostCommand{{"lsar", "-t", path}, ""};
    }
    return HostCommand{{"arc", "t", path}, ""};
}

std::vector<std::string> lost_members(ArchiveKind kind, const std::vector<Member>& old_members,
                                      const std::vector<Member>& new_members,
                                      const std::vector<std::string>& removed) {
    std::set<std::string> now;
    for (const Member& member : new_members) now.insert(member.name);
    std::vector<std::string> lost;
    for (const Member& member : old_members) {
        if (now.count(member.name) != 0) continue;
        bool deleted = false;
        for (const std::string& word : removed) {
            deleted = deleted || word == member.name ||
                      (kind == ArchiveKind::arc && dos_match(word, member.name));
        }
        if (!deleted) lost.push_back(member.name);
    }
    return lost;
}

bool holds_content(ArchiveKind kind, const std::vector<Member>& members, const std::string& stored,
                   const std::string& path) {
    const auto sum = file_sum(checksum_of(kind), path);
    if (!sum) return false;
    for (const Member& member : members) {
        if (member.name == stored && member.size == sum->size && member.crc == sum->crc)
            return true;
    }
    return false;
}

bool replace_archive(const std::string& staged, const std::string& target,
                     const std::optional<struct stat>& old, bool keep_time, std::string& failure) {
    // Set on the file opened, never through a name that may be a link by now.
    const FileDescriptor fd(::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = fd.get() < 0 ? std::strerror(errno) : "not a regular file";
        return false;
    }
    if (old) {
        // Owner and group as they were, where the process may give them (root may; an
        // owner may give a group of theirs); otherwise the archive is the user's.
        if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0 &&
            (errno != EPERM ||
             (::fchown(fd.get(), static_cast<uid_t>(-1), old->st_gid) != 0 && errno != EPERM))) {
            failure = std::strerror(errno);
            return false;
        }
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd.get(), old->st_mode & 07777) != 0) {
            failure = std::strerror(errno);
            return false;
        }
        if (keep_time) {
            const struct timespec times[2] = {old->st_atim, old->st_mtim};
            ::futimens(fd.get(), times);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd.get(), 0666 & ~mask) != 0) {
            failure = std::strerror(errno);
            return false;
        }
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

bool copy_whole_file(const std::string& from, const std::string& to, std::string& failure) {
    const FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    const FileDescriptor out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        failure = errno == EEXIST ? "a file of that name exists" : std::strerror(errno);
        return false;
    }
    // The owner too where the process may give it (root copying a user's file).
    if (::fchown(out.get(), st.st_uid, st.st_gid) != 0 && errno != EPERM) {
        failure = std::strerror(errno);
        ::unlink(to.c_str());
        return false;
    }
    bool done = ::fchmod(out.get(), st.st_mode & 07777) == 0;
    char buffer[1 << 16];
    while (done) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        done = got > 0 &&
               write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if (done) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        done = ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
    }
    if (!done) {
        failure = std::strerror(errno);
        ::unlink(to.c_str());
    }
    return done;
}

bool keep_backup(const std::string& target, const std::string& backup, std::string& failure) {
    if (::link(target.c_str(), backup.c_str()) == 0) return true;
    if (errno == EEXIST) {
        failure = "a file of that name exists";
        return false;
    }
    // Another file system, or one without links: a copy, made only where none is.
    return copy_whole_file(target, backup, failure);
}

}  // namespace goby::archivers
