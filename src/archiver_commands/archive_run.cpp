#include "archiver_commands/archive_run.h"

#include <algorithm>

#include "archiver/archiver_table.h"
#include "archiver/run_program.h"
#include "archiver_commands/command_builder.h"
#include "lists/exclude_list.h"
#include "lists/list_file.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "platform/text.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

// The name question when none is set, then the start question; false when nothing is
// to run. A name typed here stays even when the start is then refused.
bool name_and_start_accepted(ArchiverSession& session) {
    Screen& screen = session.screen;
    Settings& settings = session.settings;
    if (settings.archive_name.empty()) {
        open_message_box(screen);
        write_text(screen, "No " + std::string(archive_extension(session.archiver_index)) +
                               " filename given!! " +
                               std::string(format_name(session.archiver_index)) + "?  ");
        std::string name;
        const bool given = line_edit(screen, name);
        restore_screen(screen, 1);
        if (!given) return false;
        name = upper_case(name);
        if (!name_accepted(screen, name, settings.archive_name.capacity())) return false;
        settings.archive_name = name;
    }
    confirm_start(screen, session.archiver_index);
    restore_screen(screen, 1);
    return screen.last_key != key_esc;
}

// Whether the exclude list could take in every line of the file: at most 20, none of
// them too long for a slot.
bool list_takes_whole_file(Dos& dos, std::string_view name) {
    DosFile file;
    if (!dos.open(name, file).ok()) return true;
    int count = 0;
    bool whole = true;
    std::string line;
    while (!dos.at_end(file)) {
        const DosResult read = dos.read_line(file, line);
        whole = read.code != dos_invalid_data;
        if (!read.ok()) break;
        if (!line.empty()) ++count;
    }
    dos.close(file);
    return whole && count <= exclude_capacity;
}

// The file the exclude switch names, when the switch is on. The list takes in at most
// 20 lines, none too long for a slot: a file it did not take whole is the user's to
// keep, and the archiver gets a temporary one, written at once since its name is only
// known then.
struct ExcludeTarget {
    bool on = false;
    std::string file;
    bool temporary = false;
    bool written = true;  // false when the temporary could not be written
};

ExcludeTarget exclude_target(ArchiverSession& session) {
    Dos& dos = session.screen.machine.dos();
    const std::string_view editor_global = session.settings_state.editor_global;
    ExcludeTarget target;
    target.on = exclude_switch_on(dos, session.settings, session.archiver_index, editor_global);
    if (!target.on) return target;
    target.file = exclude_file_for(dos, editor_global, session.lists.exclude_file_name);
    if (!list_takes_whole_file(dos, target.file)) {
        target.temporary = true;
        target.written =
            write_temporary_exclude_file(session.screen, session.lists.exclude_list, target.file);
    }
    return target;
}

// Removes the temporary exclude file when the run is over, on every way out.
class RemovedAfterRun {
  public:
    RemovedAfterRun(Dos& dos, const ExcludeTarget& exclude)
        : dos_(dos), name_(exclude.temporary && exclude.written ? exclude.file : "") {}
    ~RemovedAfterRun() {
        if (!name_.empty()) dos_.erase(name_);
    }
    RemovedAfterRun(const RemovedAfterRun&) = delete;
    RemovedAfterRun& operator=(const RemovedAfterRun&) = delete;

  private:
    Dos& dos_;
    std::string name_;
};

bool per_file_option_on(const Settings& settings, int archiver_index) {
    const auto options = per_file_options(archiver_index);
    return std::any_of(options.begin(), options.end(), [&](int n) { return settings.option(n); });
}

// One run, kept in the outcome: a failure already seen stays the one reported.
void run_once(Screen& screen, std::string_view program, std::string_view line, ListMasks masks,
              RunOutcome& outcome) {
    outcome.start_error = run_program(screen, program, line, masks);
    if (outcome.exit_status == 0) outcome.exit_status = screen.machine.dos().exit_status();
}

// One run per list line. An empty line names no file and is passed over: head alone
// might make the archiver take every file there is. An empty list gives the one run
// with head.
RunOutcome run_per_file(Screen& screen, std::string_view program, const std::string& head,
                        ListMasks masks, std::string_view list_name) {
    Dos& dos = screen.machine.dos();
    RunOutcome outcome;
    DosFile file;
    if (const DosResult opened = dos.open(list_name, file); !opened.ok()) {
        outcome.start_error = opened.code;
        return outcome;
    }
    int lines_read = 0;
    std::string name;
    while (outcome.start_error == dos_ok && !dos.at_end(file)) {
        const DosResult read = dos.read_line(file, name);
        if (!read.ok() && read.code != dos_invalid_data) {
            outcome.start_error = read.code;
            break;
        }
        ++lines_read;
        if (!read.ok()) {
            write_line(screen, "Name too long: " + name);
            continue;
        }
        if (name.empty() || head.empty()) continue;
        // Split at the blank, the name would become two: the second one a file it
        // never meant, to be moved or deleted.
        if (name.find(' ') != std::string::npos) {
            write_line(screen, "Blank in name: " + name);
            continue;
        }
        if (head.size() + name.size() > text_capacity) {
            write_line(screen, "Command line too long");
            break;
        }
        run_once(screen, program, head + name, masks, outcome);
    }
    dos.close(file);
    if (lines_read == 0 && !head.empty()) run_once(screen, program, head, masks, outcome);
    return outcome;
}

// archiver_program with the line: once, or for ZOO and LZH without the list argument,
// once per line of list_name when a per-file option is on.
RunOutcome run_lines(Screen& screen, const Settings& settings, int archiver_index,
                     std::string_view line, std::string_view list_name) {
    const std::string_view program = settings.archiver_program;
    // A recursing line leaves its masks for the program to match below their directory.
    const ListMasks masks =
        line_recurses(settings, archiver_index) ? ListMasks::below : ListMasks::expanded;
    RunOutcome outcome;
    if (archiver_index != archiver_zoo && archiver_index != archiver_lzh) {
        run_once(screen, program, line, masks, outcome);
        return outcome;
    }
    const std::string head(line.substr(0, line.find('@')));
    // A listing has no list file to walk.
    if (!settings.view_on && per_file_option_on(settings, archiver_index))
        return run_per_file(screen, program, head, masks, list_name);
    run_once(screen, program, head, masks, outcome);
    return outcome;
}

}  // namespace

std::string list_file_name(const ListsState& lists) {
    return lists.mark_list_name.empty() ? std::string(temporary_list_name)
                                        : lists.mark_list_name.str();
}

void confirm_start(Screen& screen, int archiver_index) {
    open_message_box(screen);
    write_centered(screen, 1, 80, 6,
                   "Ready to begin " + std::string(archive_extension(archiver_index)) +
                       " File construction  <ESC>--EXITS");
    park_cursor(screen);
    screen.last_key = read_key(screen);
}

bool archive_command(ArchiverSession& session) {
    Screen& screen = session.screen;
    Dos& dos = screen.machine.dos();
    const Settings& settings = session.settings;
    ListsState& lists = session.lists;
    const std::string_view editor_global = session.settings_state.editor_global;
    save_screen(screen, 1);
    if (!name_and_start_accepted(session)) return true;

    // Without its list an archiver takes every file of its directory, and a move then
    // deletes them: when a file cannot be written, nothing runs.
    const ExcludeTarget exclude = exclude_target(session);
    if (!exclude.written) return true;
    const RemovedAfterRun removed(dos, exclude);
    const std::string list_argument = " @" + list_file_name(lists);
    const std::string line = build_command(
        dos, {settings, session.archiver_index, editor_global, exclude.file, list_argument});
    if (line.size() > text_capacity) {
        show_line_too_long(screen);
        return true;
    }

    if (exclude.on && !exclude.temporary &&
        !write_exclude_file(screen, lists.exclude_list, exclude.file))
        return true;
    lists.list_file_is_temporary = false;
    const ListHandOver hand_over(dos, lists);
    if (!settings.view_on && (!lock_list_file(screen, list_file_name(lists)) ||
                              write_list_file(screen, session.files, lists).empty()))
        return true;
    clear_for_run(screen);
    run_archiver(session, line);
    return true;
}

int run_archiver(ArchiverSession& session, std::string_view line) {
    Screen& screen = session.screen;
    const int code = run_lines(screen, session.settings, session.archiver_index, line,
                               list_file_name(session.lists))
                         .start_error;
    screen.machine.dos().end_list_hand_over(session.lists.list_file_is_temporary);
    report_run(screen, session.archiver, code, OutcomeOrder::error_then_empty);
    return code;
}

std::optional<RunOutcome> run_from_command_line(ArchiverSession& session,
                                                std::string_view list_file) {
    Screen& screen = session.screen;
    Dos& dos = screen.machine.dos();
    const ExcludeTarget exclude = exclude_target(session);
    const auto creation_failed = [&] {
        write_line(screen, "Error in creation of: " + exclude.file);
        return std::nullopt;
    };
    if (!exclude.written) return creation_failed();
    const RemovedAfterRun removed(dos, exclude);
    const std::string list_argument = "@" + std::string(list_file);
    const std::string line =
        build_command(dos, {session.settings, session.archiver_index,
                            session.settings_state.editor_global, exclude.file, list_argument}) +
        " ";
    if (line.size() > text_capacity) {
        write_line(screen, "Command line too long");
        return std::nullopt;
    }
    if (exclude.on && !exclude.temporary &&
        !write_exclude_file(screen, session.lists.exclude_list, exclude.file))
        return creation_failed();
    clear_for_run(screen);
    const RunOutcome outcome =
        run_lines(screen, session.settings, session.archiver_index, line, list_file);
    report_run(screen, session.archiver, outcome.start_error, OutcomeOrder::error_only);
    return outcome;
}

}  // namespace goby
