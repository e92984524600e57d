#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace goby {

// The two steps of a safe save that decide whether a crash can lose data: the new
// bytes reach the disk, then the new file takes the old one's place. A test watches
// their order through this seam.
struct SaveSteps {
    std::function<int(int fd)> sync;
    std::function<int(const char* from, const char* to)> rename;
    static SaveSteps of_host();
};

// A temporary file of our own: ".goby-PID-N.tmp". Such files never take a DOS name.
bool is_own_temporary(std::string_view host_name);

// The kernel's rule for protected symlinks, which a save keeps itself since it looks
// up a link's target on its own: in a sticky, world-writable directory a link is
// followed only when the user or the directory's owner owns it.
bool link_may_be_followed(mode_t dir_mode, uid_t dir_owner, uid_t link_owner, uid_t user);

// Where a write through host_path goes, so that a link to the file stays a link: link
// by link, each followed only where that rule lets the user follow it. host_path
// itself when it is no link or its links lead nowhere (the link is then replaced, as a
// new file); none when a link may not be followed.
std::optional<std::string> link_target(const std::string& host_path);

// Creates a new temporary file of our own in host_dir (O_EXCL), recorded for the sweep
// of dead runs' temporaries; the descriptor, or -1 with errno set.
int create_temporary(const std::string& host_dir, unsigned& counter, std::string& temp_path);

// Syncs and closes fd, then renames temp_path over target_path; 0 or the errno.
// On failure the temporary is removed and the target left as it was.
int commit_temporary(int fd, const std::string& temp_path, const std::string& target_path,
                     const SaveSteps& steps);

// The whole of content saved safely as host_path; 0 or the errno. A file that is new
// replaces nothing, so it is not synced before the rename: a crash can cost it, never
// an older good file.
int save_host_file(const std::string& host_path, std::string_view content, const SaveSteps& steps,
                   unsigned& counter);

}  // namespace goby
