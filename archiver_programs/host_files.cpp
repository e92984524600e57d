#include "archiver_programs/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_directory.h"
#include "platform/dos/regular_file.h"

namespace goby::archivers {

bool make_directories(const std::vector<std::string>& directories, std::string& failure) {
    for (const std::string& directory : directories) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) {
            failure = "Cannot create " + visible_text(directory) + ": " + error.message();
            return false;
        }
    }
    return true;
}

FileInfo HostFiles::info(const std::string& path) const {
    struct stat st {};
    FileInfo out;
    if (lstat(path.c_str(), &st) == 0) out.link = S_ISLNK(st.st_mode);
    if (stat(path.c_str(), &st) != 0) return out;
    out.type = S_ISREG(st.st_mode)   ? FileInfo::Type::regular
               : S_ISDIR(st.st_mode) ? FileInfo::Type::directory
                                     : FileInfo::Type::other;
    out.size = st.st_size;
    out.mtime = st.st_mtime;
    out.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.pseudo = S_ISDIR(st.st_mode) && (pseudo_roots_.contains(FileId{st.st_dev, st.st_ino}) ||
                                         is_pseudo_filesystem(path));
    return out;
}

std::optional<std::vector<std::string>> HostFiles::list(const std::string& directory) const {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return std::nullopt;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> HostFiles::read(const std::string& path) const {
    const int fd = open_regular_file(path);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    } while (got > 0 || (got < 0 && errno == EINTR));
    ::close(fd);
    if (got < 0) return std::nullopt;
    return text;
}

std::unique_ptr<ByteSource> HostFiles::open(const std::string& path) const {
    auto file = std::make_unique<FileBytes>(path);
    if (!file->is_open()) return nullptr;
    return file;
}

// The same table GOBY builds for the directory gives the name the user saw there.
std::string HostFiles::dos_name(const std::string& path) const {
    const std::string dir = directory_of(path);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return upper(base_name(path));
    DirectoryTable& table = tables_[dir];
    if (!table.is_current(dir)) {
        struct stat kept {};
        const bool stored = store_.keeps() && lstat(store_.file_of(dir).c_str(), &kept) == 0;
        table.rebuild(dir, st, stored ? store_ : no_store_);
    }
    const DirEntry* entry = table.find_host_name(base_name(path));
    return entry == nullptr ? upper(base_name(path)) : entry->alias.str();
}

}  // namespace goby::archivers
