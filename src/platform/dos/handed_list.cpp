#include "platform/dos/handed_list.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"

namespace goby {
namespace {

// For the fatal signal handler, which cannot reach the session: written only with the
// handler's signals blocked.
struct FatalRemoval {
    volatile sig_atomic_t armed = 0;
    char path[PATH_MAX] = {};
    dev_t dev = 0;
    ino_t ino = 0;
};
FatalRemoval removal;

// Blocks every signal for the length of a change to the block above.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace

void remove_on_fatal_signal(const std::string& host_path, dev_t dev, ino_t ino) {
    const SignalsBlocked blocked;
    removal.armed = 0;
    if (host_path.size() >= sizeof removal.path) return;
    std::memcpy(removal.path, host_path.c_str(), host_path.size() + 1);
    removal.dev = dev;
    removal.ino = ino;
    removal.armed = 1;
}

void forget_on_fatal_signal() {
    const SignalsBlocked blocked;
    removal.armed = 0;
}

void remove_handed_list_now() {
    if (removal.armed == 0) return;
    removal.armed = 0;
    struct stat st {};
    if (lstat(removal.path, &st) == 0 && st.st_dev == removal.dev && st.st_ino == removal.ino)
        unlink(removal.path);
}

namespace {

bool is_written_file(const HandedList& list) {
    struct stat st {};
    return list.written && lstat(list.host_path.c_str(), &st) == 0 && st.st_dev == list.dev &&
           st.st_ino == list.ino;
}

}  // namespace

HostLock::Try Dos::lock_list_file(std::string_view name) {
    Resolved resolved;
    if (resolve(name, resolved) != dos_ok || resolved.leaf.empty()) {
        errno = ENOENT;
        return HostLock::Try::failed;
    }
    const std::string path = resolved.host();
    if (handed_list_.lock.held() && handed_list_.host_path == path) return HostLock::Try::held;
    end_list_hand_over(false);
    const HostLock::Try got = handed_list_.lock.try_take(lock_file_of(path));
    if (got == HostLock::Try::held) handed_list_.host_path = path;
    return got;
}

void Dos::list_file_written(bool temporary) {
    struct stat st {};
    if (!handed_list_.lock.held() || lstat(handed_list_.host_path.c_str(), &st) != 0) return;
    handed_list_.written = true;
    handed_list_.dev = st.st_dev;
    handed_list_.ino = st.st_ino;
    if (temporary) remove_on_fatal_signal(handed_list_.host_path, st.st_dev, st.st_ino);
}

void Dos::list_handed_over(const std::string& host_path) {
    struct stat st {};
    if (handed_list_.written && stat(host_path.c_str(), &st) == 0 &&
        st.st_dev == handed_list_.dev && st.st_ino == handed_list_.ino)
        handed_list_.lock.release();
}

// While the lock has been held throughout, the file is this session's, whatever its
// program did to it (an editor writes a new one). Once let go, another session may
// have written the name anew: the file goes only while this session holds the lock
// again and the file is still the one it wrote.
void Dos::end_list_hand_over(bool remove) {
    forget_on_fatal_signal();
    HandedList& list = handed_list_;
    if (remove && list.written) {
        if (list.lock.held()) {
            unlink(list.host_path.c_str());
        } else if (list.lock.try_take(lock_file_of(list.host_path)) == HostLock::Try::held &&
                   is_written_file(list)) {
            unlink(list.host_path.c_str());
        }
    }
    list.lock.release();
    list.host_path.clear();
    list.written = false;
}

}  // namespace goby
