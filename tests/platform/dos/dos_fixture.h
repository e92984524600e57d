#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace goby::testing {

// A temporary host tree as drive C: (Z: is the real root), with helpers to fill it.
// Aliases are kept across runs only when a state directory is given.
class DosTree {
  public:
    explicit DosTree(std::vector<std::string> environment = {}, std::string state_directory = {},
                     SaveSteps save_steps = SaveSteps::of_host())
        : dos_(DosSetup{{{'C', scratch_.root()}, {'Z', "/"}},
                        scratch_.root(),
                        {},
                        std::move(environment),
                        std::move(state_directory),
                        std::move(save_steps)}) {}

    const std::string& root() const { return scratch_.root(); }
    std::string path(const std::string& relative) const { return root() + "/" + relative; }
    Dos& dos() { return dos_; }

    void file(const std::string& relative, const std::string& content = "x", mode_t mode = 0644) {
        std::ofstream(path(relative), std::ios::binary) << content;
        chmod(path(relative).c_str(), mode);
    }
    void dir(const std::string& relative, mode_t mode = 0755) {
        mkdir(path(relative).c_str(), 0755);
        chmod(path(relative).c_str(), mode);
    }
    std::string read(const std::string& relative) const {
        std::string out;
        const int fd = ::open(path(relative).c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(got));
        if (fd >= 0) ::close(fd);
        return out;
    }

    // Every (name, attribute) that a search gives.
    std::vector<std::pair<std::string, int>> find_all(const std::string& pattern,
                                                      std::uint8_t mask) {
        std::vector<std::pair<std::string, int>> found;
        SearchRec rec;
        for (int code = dos_.find_first(pattern, mask, rec); code == dos_ok;
             code = dos_.find_next(rec))
            found.emplace_back(rec.name, rec.attr);
        return found;
    }
    std::vector<std::string> names(const std::string& pattern, std::uint8_t mask = attr_directory) {
        std::vector<std::string> out;
        for (const auto& entry : find_all(pattern, mask)) out.push_back(entry.first);
        return out;
    }

  private:
    ScratchDos scratch_;  // only its directory is used; dos_ is the Dos under test
    Dos dos_;
};

}  // namespace goby::testing
