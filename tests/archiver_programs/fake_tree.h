#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archiver_programs/names.h"
#include "archiver_programs/plan.h"
#include "archiver_programs/zip_directory.h"

namespace goby::archivers::testing {

// A tree that exists only in the test: paths to files (with content) and directories.
class FakeTree : public FileView {
  public:
    FakeTree& file(const std::string& path, const std::string& content = "x",
                   const std::string& dos = "", bool read_only = false) {
        add_parents(path);
        entries_[path] = Entry{FileInfo::Type::regular, content, dos, read_only};
        return *this;
    }
    FakeTree& dir(const std::string& path) {
        add_parents(path);
        entries_[path] = Entry{FileInfo::Type::directory, "", "", false};
        return *this;
    }
    // A directory that is a link, of the kernel's filesystems, or that cannot be read.
    FakeTree& dir_link(const std::string& path) {
        dir(path).entries_[path].link = true;
        return *this;
    }
    FakeTree& pseudo_dir(const std::string& path) {
        dir(path).entries_[path].pseudo = true;
        return *this;
    }
    FakeTree& unreadable_dir(const std::string& path) {
        dir(path).unreadable_.insert(path);
        return *this;
    }

    FileInfo info(const std::string& path) const override {
        const auto it = entries_.find(path);
        if (it == entries_.end()) return {};
        FileInfo info{it->second.type, static_cast<std::int64_t>(it->second.content.size()), 0,
                      it->second.read_only};
        info.link = it->second.link;
        info.pseudo = it->second.pseudo;
        return info;
    }
    std::optional<std::vector<std::string>> list(const std::string& directory) const override {
        if (unreadable_.count(directory) != 0) return std::nullopt;
        std::vector<std::string> names;
        const std::string prefix = directory == "/" ? "/" : directory + "/";
        for (const auto& [path, entry] : entries_) {
            if (path.starts_with(prefix) && path.size() > prefix.size() &&
                path.find('/', prefix.size()) == std::string::npos)
                names.push_back(path.substr(prefix.size()));
        }
        return names;
    }
    std::optional<std::string> read(const std::string& path) const override {
        const auto it = entries_.find(path);
        if (it == entries_.end() || it->second.type != FileInfo::Type::regular) return std::nullopt;
        return it->second.content;
    }
    std::unique_ptr<ByteSource> open(const std::string& path) const override {
        const auto it = entries_.find(path);
        if (it == entries_.end() || it->second.type != FileInfo::Type::regular) return nullptr;
        return std::make_unique<TextBytes>(it->second.content);
    }
    std::string dos_name(const std::string& path) const override {
        const auto it = entries_.find(path);
        if (it != entries_.end() && !it->second.dos.empty()) return it->second.dos;
        return upper(base_name(path));
    }

  private:
    struct Entry {
        FileInfo::Type type;
        std::string content;
        std::string dos;
        bool read_only;
        bool link = false;
        bool pseudo = false;
    };
    void add_parents(const std::string& path) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            entries_.try_emplace(path.substr(0, slash),
                                 Entry{FileInfo::Type::directory, "", "", false});
    }
    std::map<std::string, Entry> entries_;
    std::set<std::string> unreadable_;
};

// A context over the tree: working in /w, drives C: = /w and Z: = /.
inline Context context_over(const FakeTree& tree, bool terminal = false) {
    return Context{tree, "/w", terminal, {{'C', "/w"}, {'Z', "/"}}};
}

using Args = std::vector<std::string>;
using Argvs = std::vector<std::vector<std::string>>;

// The host commands of a plan, each as its argv.
inline Argvs argvs(const Plan& plan) {
    Argvs out;
    for (const HostCommand& command : plan.commands) out.push_back(command.argv);
    return out;
}

}  // namespace goby::archivers::testing
