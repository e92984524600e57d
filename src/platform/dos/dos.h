#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos_alias_store.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_save.h"
#include "platform/dos/handed_list.h"
#include "platform/dos/worker_pool.h"

namespace goby {

// DOS error codes, as the system's texts expect them.
inline constexpr int dos_ok = 0, dos_file_not_found = 2, dos_path_not_found = 3, dos_no_handle = 4,
                     dos_access_denied = 5, dos_invalid_handle = 6, dos_insufficient_memory = 8,
                     dos_bad_environment = 10, dos_bad_format = 11, dos_invalid_data = 13,
                     dos_invalid_drive = 15, dos_no_more_files = 18, dos_write_fault = 29,
                     dos_read_fault = 30, dos_disk_full = 39, dos_file_exists = 80;

// File attributes.
inline constexpr std::uint8_t attr_read_only = 0x01, attr_hidden = 0x02, attr_system = 0x04,
                              attr_volume = 0x08, attr_directory = 0x10, attr_archive = 0x20;

// A failure as a value: the DOS code and, for a host failure, the errno text.
struct DosResult {
    int code = dos_ok;
    std::string reason;
    bool ok() const { return code == dos_ok; }
};

// The DOS code of a host errno, and a result carrying both.
int dos_code_of_errno(int error);
DosResult errno_result(int error);

struct FindSnapshot;  // the entries a find-first captured
class ListCopies;     // host-form copies of the lists a program is handed

// How the masks of a list handed to a program reach it: as the files DOS matching
// finds in the mask's directory, or, for a line that recurses, as the host directory
// and the DOS mask, for the program to match there and below.
enum class ListMasks { expanded, below };

// What a search gives of each entry. A search for names alone takes the directory's
// word for what kind of entry each is, so an ordinary file costs no look of its own:
// it gives no size, no time and no read-only bit, and an entry deleted since the
// search began may still be given. Links, directories it may give and entries of a
// kind the directory does not tell are looked at as in a whole search.
enum class FindDetail { whole, names };

// The state of one directory search. It is a plain value: a search needs no closing,
// and several searches may run side by side.
struct SearchState {
    std::shared_ptr<const FindSnapshot> snapshot;
    std::size_t next = 0;
    std::uint8_t attr_mask = 0;
    FindDetail detail = FindDetail::whole;
};

struct SearchRec {
    std::string name;  // DOS name, upper case
    std::uint8_t attr = 0;
    std::int64_t size = 0;   // bytes, whole: totals add them up
    bool linked = false;     // reached through a symbolic link
    std::uint32_t time = 0;  // packed DOS date (high word) and time (low word), local time
    SearchState search;
};

// An open file. Move-only; a file dropped without close is closed, and a safe
// replacement dropped that way leaves the old file in place.
class DosFile {
  public:
    DosFile() = default;
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    bool is_open() const { return fd_ >= 0; }

  private:
    friend class Dos;
    void discard();

    int fd_ = -1;
    bool writable_ = false;
    bool failed_ = false;      // a write failed: a safe replacement is not committed
    std::string temp_path_;    // a safe replacement: written here ...
    std::string target_path_;  // ... and renamed over this at close
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_pos_ = 0;
};

// How create makes a file. A save writes a temporary beside the file and renames it
// over the file at close. Whoever writes through a link goes only where the kernel's
// rule for protected symlinks would let the user go.
enum class Creation {
    direct,         // written in place
    safe_save,      // a save, into the file a link points to
    own_temporary,  // a save of GOBY's own temporary: onto nothing but a regular file
    fresh,          // a new file; dos_file_exists when the DOS or the host name is taken
};

// How a Dos is set up: drive letter to host root, the start directory (a host path;
// empty for the root of C:), the command-line parameters and the host environment
// ("NAME=value"). The ~N aliases are kept across runs in state_directory (the
// user's XDG state directory); empty keeps them for the run only.
struct DosSetup {
    std::vector<std::pair<char, std::string>> drives;
    std::string start_directory;
    std::vector<std::string> params;
    std::vector<std::string> environment;
    std::string state_directory{};
    SaveSteps save_steps = SaveSteps::of_host();
};

// "C=/home/me/work;D=/srv/data;Z=/" into a drive list; C: is the start directory
// and Z: the host root unless the text says otherwise. Bad entries are skipped.
std::vector<std::pair<char, std::string>> parse_drive_table(std::string_view goby_drives,
                                                            std::string_view start_directory);

// GOBY's data directory for the executable at that host path: share/goby beside it
// in the build tree, PREFIX/share/goby for PREFIX/bin when installed.
std::optional<std::string> data_directory_of(std::string_view executable);

// What became of the directory the program was started in.
enum class StartDirectory { found, gone, unreachable };

// The DOS view of the host: drive letters, "\", upper-case 8.3 names, attribute masks
// and DOS error codes over POSIX. The process's working directory never changes;
// relative DOS names are relative to the current directory of the current drive.
class Dos {
  public:
    explicit Dos(DosSetup setup);
    static Dos from_host(int argc, char** argv);

    // Not found when the directory the program was started in is gone, or cannot be
    // reached (deeper than the host's path limit, or barred): no drive then stands for
    // it, and the program must not go on as if one did.
    StartDirectory start_directory() const { return start_directory_; }

    // Directory search.
    // Reads the directories named (DOS paths) side by side, for the searches that are
    // to come: what each then finds is as fresh as ever.
    void read_ahead(const std::vector<std::string>& dos_directories);
    // A search of a wildcard mask gives the directory's entries once each, after "." and
    // "..", in ascending order of their DOS names.
    int find_first(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec,
                   FindDetail detail = FindDetail::whole);
    int find_next(SearchRec& rec);
    // How many entries the search may give from the one in rec on, that one included:
    // enough to make room for them all at once.
    static std::size_t found_at_most(const SearchRec& rec);

    // Drives. Drive numbers: 0 = current, 1 = A, 3 = C.
    std::string current_directory(int drive = 0) const;  // "C:\" or "C:\WORK"; "" if unmapped
    // A directory as every lookup takes it, whole from its drive's root and ending in
    // "\": while C:'s current directory is C:\WORK, "", "c:" and "C:.\" give "C:\WORK\"
    // and "..\" gives "C:\". Empty when no drive maps it or a component is no DOS name.
    std::string full_directory(std::string_view directory) const;
    int current_drive() const { return current_drive_; }
    std::int64_t free_space(int drive) const;  // bytes; -1 for an unmapped drive
    // Bytes the host can still give for data: its available memory.
    std::int64_t free_memory() const;

    // Files.
    DosResult create(std::string_view name, DosFile& file, Creation how);
    DosResult create(std::string_view name, DosFile& file, bool replace_safely = false) {
        return create(name, file, replace_safely ? Creation::safe_save : Creation::direct);
    }
    DosResult open(std::string_view name, DosFile& file);
    // A line ends in CR LF or LF. One longer than list_line_capacity is never given as
    // a line: the result is dos_invalid_data, line holds its first list_line_capacity
    // characters (for a message), and the next read starts at the next line.
    DosResult read_line(DosFile& file, std::string& line);
    bool at_end(DosFile& file);
    DosResult write_line(DosFile& file, std::string_view line);  // ends it with CR LF
    DosResult read_record(DosFile& file, std::span<std::uint8_t> record);
    DosResult write_record(DosFile& file, std::span<const std::uint8_t> record);
    DosResult close(DosFile& file);
    DosResult erase(std::string_view name);

    // Environment and command line.
    std::optional<std::string> env(std::string_view name) const;  // PATH, COMSPEC in DOS form
    const std::vector<std::string>& params() const { return params_; }
    // GOBY's own files (its documentation), given as a host path. data_directory gives
    // it as a DOS path; empty when there is none or no drive shows it.
    void set_data_directory(std::string host_path) { data_directory_ = std::move(host_path); }
    std::string data_directory();

    // What a start says before the program runs, a line each: list lines it leaves out
    // of a list it hands over, and why a list cannot be handed over.
    using StartNote = std::function<void(std::string_view line)>;

    // Starts a program by its DOS full name and waits for it; the start error as a
    // DOS code, 0 when it ran (whatever its exit status). A list that cannot be handed
    // over runs nothing: disk full, or write fault.
    int exec(std::string_view program, std::string_view parameter_line,
             ListMasks masks = ListMasks::expanded, const StartNote& note = {});
    // The list file a run hands over (LUMA.MRK, a list F9 rewrites), whose name every
    // session in its directory may write, is written and handed over under a lock that
    // another session's run waits for: taken here (one try), let go once exec has made
    // the program's copy of it (held for the whole run when programs get DOS paths, or
    // the list is read here), and at the latest by end_list_hand_over, which removes it
    // (remove: a temporary list) only when it is still the file list_file_written saw.
    HostLock::Try lock_list_file(std::string_view name);
    void list_file_written(bool temporary);
    void end_list_hand_over(bool remove);

    // The exit status of the program the last exec ran, 128 + the signal that ended
    // it, as a shell gives it; 0 when the last exec started nothing.
    int exit_status() const { return exit_status_; }
    // The list lines of the last exec left out of the program's copy, DOS paths whose
    // host path holds a line break; such a run's exit status is at least 1.
    const std::vector<std::string>& names_not_handed_on() const { return not_handed_on_; }

    // Host mapping. host_path gives where a DOS name is or would be created (its
    // directory must exist); dos_path gives the DOS name of a host path, or for a path
    // that does not exist the name it would have if it came now.
    std::optional<std::string> host_path(std::string_view dos_path);
    std::optional<std::string> dos_path(std::string_view host_path);
    // A parameter line as the host program is to receive it.
    std::vector<std::string> host_arguments(std::string_view parameter_line);

  private:
    struct Drive {
        std::string root;                    // host path, lexically normal; empty = unmapped
        std::vector<std::string> directory;  // current directory, DOS components
    };
    // A DOS path taken apart: drive index 0..25 and DOS components from the root.
    struct DosLocation {
        int drive = 0;
        std::vector<std::string> components;
    };
    struct Resolved {
        std::string host_dir;   // the directory holding the leaf
        std::string leaf;       // DOS name of the leaf, empty for a root
        std::string host_leaf;  // host name behind it, empty when it does not exist
        std::string host() const;
    };

    int parse_location(std::string_view dos_path, DosLocation& out) const;
    int walk(const DosLocation& location, std::size_t count, std::string& host_dir,
             struct stat* found = nullptr) const;
    int walk_tables(const DosLocation& location, std::size_t count, std::string& host_dir,
                    bool trust_known) const;
    int resolve(std::string_view dos_path, Resolved& out);
    DirectoryTable* table(const std::string& host_dir, bool fresh, bool* rebuilt = nullptr,
                          bool trust_known = false) const;
    DirectoryTable* fresh_table(const std::string& host_dir, const struct stat& st) const;
    DirectoryTable* search_table(const std::string& host_dir, const struct stat& st) const;
    const DirEntry* lookup(const std::string& host_dir, std::string_view dos_name,
                           bool trust_known = false) const;
    // The host name of an entry a lookup in host_dir has just given.
    PooledName host_name_of(const std::string& host_dir, const DirEntry& entry) const;
    void place_start_directory(const std::string& start_directory);
    std::optional<std::string> dos_path_of(std::string_view host_path,
                                           std::size_t max_length) const;
    int drive_index(int drive) const;
    DosResult fill_buffer(DosFile& file);
    DosResult write_bytes(DosFile& file, std::span<const std::uint8_t> bytes);
    std::optional<std::string> host_env(std::string_view name) const;
    std::string dos_path_list(std::string_view host_list) const;
    std::string dos_form_of_value(const std::string& value) const;
    std::optional<std::string> translate_token(std::string_view token);
    std::optional<std::string> translate_path(std::string_view dos_path, bool allow_relative);
    int start_program(const std::string& host_program, const std::vector<std::string>& args);
    std::string current_host_directory() const;
    bool starts_with_drive(std::string_view text) const;
    int hand_over_lists(std::vector<std::string>& args, ListMasks masks, ListCopies& copies,
                        const StartNote& note);
    void host_form_line(std::string_view line, bool names_files, ListMasks masks, std::string& out);
    void list_handed_over(const std::string& host_path);
    std::string with_program_drive(std::string dos_path_list) const;

    std::array<Drive, 26> drives_{};
    int current_drive_ = 3;
    std::vector<std::string> params_;
    std::vector<std::string> environment_;
    std::string data_directory_;  // host path
    // A cache as seen from outside, though the aliases it hands out are kept for the run.
    mutable std::unordered_map<std::string, DirectoryTable> tables_;
    PseudoRoots pseudo_roots_;
    std::vector<FileId> ancestors_of(const std::string& host_dir, FileId self) const;
    mutable std::unordered_map<std::string, FileId> directory_ids_;  // host path to identity
    SaveSteps save_steps_;
    mutable AliasStore alias_store_;
    // Started by the first read ahead or large directory.
    mutable std::unique_ptr<WorkerPool> readers_;
    WorkerPool& readers() const;
    StartDirectory start_directory_ = StartDirectory::found;
    unsigned temp_counter_ = 0;
    int exit_status_ = 0;
    std::vector<std::string> not_handed_on_;
    HandedList handed_list_;
};

}  // namespace goby
