#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_save.h"

namespace goby {

// One kept alias with its host name, handed over in host name order.
using AliasEach = std::function<void(std::string_view name, std::string_view alias)>;
// Hands each alias to keep to put, in host name order; false when what it handed is
// not to be kept.
using AliasEntries = std::function<bool(const AliasEach& put)>;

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
    ~AliasStore();
    AliasStore(AliasStore&& other) noexcept;
    AliasStore& operator=(AliasStore&&) = delete;
    AliasStore(const AliasStore&) = delete;
    AliasStore& operator=(const AliasStore&) = delete;

    bool keeps() const { return !directory_.empty(); }
    // Hands what is kept for host_dir to each, one by one as the file is read, without
    // holding it: false when the file is missing, unreadable or damaged, and then what
    // each was handed counts for nothing.
    bool walk(const std::string& host_dir, const AliasEach& each) const;
    // Replaces what is kept for host_dir with what entries hands over, written as it
    // comes; nothing to keep removes its file, and entries that return false leave it
    // as it was. A store that cannot be written is passed over: it only costs the next
    // run fresh aliases.
    void write(const std::string& host_dir, const AliasEntries& entries);
    // The file that keeps host_dir's aliases.
    std::string file_of(const std::string& host_dir) const;

    // Sessions that run at once share the store: one that gives a new alias reads the
    // store afresh and writes it back while it holds this lock, so that an alias another
    // session gave is seen and kept. Held from lock() to unlock(); a lock that cannot be
    // had (no store directory) is passed over, as a store that cannot be written is.
    void lock();
    void unlock();
    // Whether host_dir holds an entry of that name now: an alias the store keeps for a
    // file this session has not listed is kept while the file is there.
    static bool exists_in(const std::string& host_dir, std::string_view name);

  private:
    bool make_ready();

    std::string directory_;
    SaveSteps steps_;
    unsigned counter_ = 0;
    bool ready_ = false;  // the directory made and what killed runs left removed
    int lock_fd_ = -1;    // the store's lock file, open once
    bool locked_ = false;
};

}  // namespace goby
