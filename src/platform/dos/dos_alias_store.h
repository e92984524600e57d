#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_save.h"

namespace goby {

// Host name and ~N alias of the files of one directory, by host name, as a store file
// held them: both are kept in the text read, so a large directory costs little more
// than its file.
class StoredAliases {
  public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view name(std::size_t i) const {
        return text(entries_[i].name_at, entries_[i].name_size);
    }
    std::string_view alias(std::size_t i) const {
        return text(entries_[i].alias_at, entries_[i].alias_size);
    }

  private:
    friend class AliasStore;
    struct Entry {
        std::uint32_t name_at = 0, alias_at = 0;
        std::uint8_t name_size = 0, alias_size = 0;
    };
    std::string_view text(std::uint32_t at, std::uint8_t size) const {
        return {text_.data() + at, size};
    }
    std::vector<char> text_;
    std::vector<Entry> entries_;
};

// The i-th of the aliases to keep, as host name and alias, in host name order.
using AliasAt = std::function<std::pair<std::string_view, std::string_view>(std::size_t)>;
// One kept alias with its host name, handed over in host name order.
using AliasEach = std::function<void(std::string_view name, std::string_view alias)>;

// The user's state directory: XDG_STATE_HOME when it is an absolute path, else
// ~/.local/state; empty when neither is known.
std::string state_directory_of_process();
// Where the aliases are kept under a state directory; empty for none.
std::string alias_store_directory(std::string_view state_directory);

// The ~N aliases of host directories kept from one run to the next, so that a name
// saved in a list today means the same file tomorrow: one small file per host
// directory in the store's directory, each replaced whole by a safe save.
class AliasStore {
  public:
    // directory: where the files are kept; empty keeps nothing.
    AliasStore(std::string directory, SaveSteps steps);

    bool keeps() const { return !directory_.empty(); }
    // What is kept for host_dir; nothing when its file is missing, unreadable or damaged.
    StoredAliases read(const std::string& host_dir) const;
    // The same one by one as the file is read, without holding it: false when the file
    // is missing, unreadable or damaged, and then what each was handed counts for
    // nothing.
    bool walk(const std::string& host_dir, const AliasEach& each) const;
    // Replaces what is kept for host_dir with count aliases; nothing to keep removes its
    // file. A store that cannot be written is passed over: it only costs the next run
    // fresh aliases.
    void write(const std::string& host_dir, std::size_t count, const AliasAt& alias_at);
    // The file that keeps host_dir's aliases.
    std::string file_of(const std::string& host_dir) const;

  private:
    std::string directory_;
    SaveSteps steps_;
    unsigned counter_ = 0;
    bool ready_ = false;  // the directory made and what killed runs left removed
};

}  // namespace goby
