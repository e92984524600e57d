/*
 * Reads keys on the main screen and sends each to its command until the user confirms the exit.
 * The pressed key lives in the screen's last_key, which main_loop tests against one key set after
 * another, so a command sets it to 0 when it is done. Function key commands start with the screen
 * saved at level 1 and tell whether it must be put back, while the Alt and Ctrl handlers leave
 * saving and restoring to what they call. Choosing a line in the F1 window leads to the same
 * handlers as pressing the key.
 */
#include "shell/main_loop.h"

#include "archiver/archiver_table.h"
#include "archiver_commands/unpack.h"
#include "filelist/batch_marking.h"
#include "filelist/change_directory.h"
#include "filelist/file_info.h"
#include "filelist/file_view.h"
#include "lists/exclude_list.h"
#include "lists/mark_list_files.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "settings/configuration.h"
#include "shell/archiver_commands.h"
#include "shell/banner.h"
#include "shell/format_choice.h"
#include "shell/function_keys.h"
#include "shell/goby.h"
#include "shell/main_screen.h"
#include "shell/settings_command.h"
#include "structures/drive_structure.h"
#include "structures/locate_archive.h"
#include "structures/structure_commands.h"

namespace goby {

namespace {

void click(Screen& screen) {
    beep(screen, 1500, 15, 0);
}

// Built anew for each command, because the current path and the drive structures can change
// between two keys.
SearchPlaces places_of(Goby& goby) {
    return search_places(goby.structures, goby.machine.dos(), goby.current_path);
}

// Alt-F3: a new format gets its own defaults, so one archiver never receives
// another's switches; the current one chosen again changes nothing.
void choose_format(Goby& goby) {
    const int chosen = choose_archive_format(goby.screen, goby.archiver_index);
    // Esc in the menu: settings, index and archive line stay as they are.
    if (chosen == 0) return;
    if (chosen != goby.archiver_index) {
        reset_for_archiver(goby.settings, chosen, places_of(goby));
        goby.archiver_index = chosen;
    }
    show_archive_line(goby);
}

}  // namespace

void main_loop(Goby& goby) {
    Screen& s = goby.screen;
    do {
        // key_waiting blocks briefly, so the poll costs nothing while idle.
        while (!key_waiting(s)) {
        }
        get_key(s);
        if (s.last_key == key_enter) {
            toggle_mark(s, goby.files);
            // Enter goes on as a Down key, so the tests below treat it as a cursor key once the
            // mark is toggled.
            s.last_key = key_down;
        }
        if (cursor_pad_keys.contains(s.last_key)) list_cursor_key(s, goby.files, s.last_key);
        // confirm_exit leaves its answer in last_key, so the key is set again here: key_esc ends
        // the loop, and 0 matches no command.
        if (s.last_key == key_esc) s.last_key = confirm_exit(goby) ? key_esc : 0;
        if (function_keys.contains(s.last_key)) function_key_command(goby, s.last_key);
        if (alt_function_keys.contains(s.last_key)) alt_key_command(goby, s.last_key);
        if (ctrl_function_keys.contains(s.last_key)) ctrl_key_command(goby, s.last_key);
        if (alt_digit_keys.contains(s.last_key)) {
            // The digit picks the active structure directly, with no handler between, so last_key
            // is cleared here.
            goby.structures.active_structure =
                select_structure_by_key(s, goby.structures, s.last_key);
            s.last_key = 0;
        }
    } while (s.last_key != key_esc);
    finish(goby, true);
}

bool confirm_exit(Goby& goby) {
    Screen& s = goby.screen;
    save_screen(s, 1);
    draw_box(s, 20, 10, 60, 13, box_double, colour_red, colour_cyan);
    write_centered(s, 20, 60, 11, "Do you wish to exit?");
    write_centered(s, 20, 60, 12, "<Y>es/<N>o");
    park_cursor(s);
    // Only Y confirms; Enter, Esc or a second thought on another key all go back to the main
    // screen.
    s.last_key = read_key(s);
    restore_screen(s, 1);
    return s.last_key == key_y;
}

namespace {

ArchiveSearch archive_search(Goby& goby) {
    return {goby.structures, goby.start_values.start_search_path};
}

// A name found or chosen is stored only when it fits the record's field whole.
void set_archive_name(Goby& goby, const std::string& name) {
    // The size limit is the capacity of the settings field, so a name that is refused leaves the
    // old one in place. The archive line is redrawn in both cases.
    if (name_accepted(goby.screen, name, goby.settings.archive_name.capacity())) {
        goby.settings.archive_name = name;
    }
    show_archive_line(goby);
}

// F2..F10; gives whether level 1 is restored when the command has ended.
bool function_key_row(Goby& goby, int key) {
    // The codes in a row of keys follow one another, so Fn is key_f1 + n - 1: F5 is key_f1 + 4.
    // False is returned by commands that restore the screen themselves or whose result must stay
    // visible.
    switch (key) {
        case key_f1 + 1:  // F2
            goby.files.sort_order = resort(goby.screen, goby.files);
            return false;
        case key_f1 + 2:  // F3
            settings_command(goby);
            return false;
        case key_f1 + 3:  // F4: leaves its result on the screen
            goby.current_path =
                change_directory(goby.screen, goby.files, goby.structures, goby.current_path);
            return false;
        case key_f1 + 4:  // F5
            goby.lists.mark_list_name =
                save_mark_list(goby.screen, goby.files, goby.lists, goby.current_path);
            return true;
        case key_f1 + 5:  // F6: leaves the marks it drew
            goby.lists.mark_list_name = load_mark_list(goby.screen, goby.files, places_of(goby));
            return false;
        case key_f1 + 6:  // F7
            view_mark_list(goby.screen, goby.files);
            return true;
        case key_f1 + 7:  // F8
            edit_wildcards(goby.screen, goby.files.wildcards, goby.current_path);
            return true;
        case key_f1 + 8:  // F9
            run_archive_command(goby);
            return false;
        case key_f10:
            archive_name_command(goby);
            return false;
        default:
            return true;
    }
}

}  // namespace

void function_key_command(Goby& goby, int key) {
    Screen& s = goby.screen;
    click(s);
    // This is the picture that settings_command and archive_name_command restore, so it must be
    // saved before the command draws anything.
    save_screen(s, 1);
    bool restore = true;
    if (key == key_f1) {
        // For 0 (Esc) and for key_f1 itself no branch below matches, so restore stays true and the
        // main screen simply comes back.
        const int chosen = show_function_keys(s);
        // The help window goes first, so that the chosen command draws on the main screen and not
        // over the window.
        restore_screen(s, 1);
        // A chosen Alt or Ctrl command looks after the screen itself.
        if (alt_function_keys.contains(chosen)) {
            alt_key_command(goby, chosen);
            restore = false;
        } else if (ctrl_function_keys.contains(chosen)) {
            ctrl_key_command(goby, chosen);
            restore = false;
        } else if (chosen > key_f1 && chosen <= key_f10) {
            restore = function_key_row(goby, chosen);
        }
    } else {
        restore = function_key_row(goby, key);
    }
    // Commands read keys of their own. An Esc left here from one of their dialogs would end
    // main_loop without the exit question, and another code could start a second command.
    s.last_key = 0;
    // The mark list file counts as temporary for one command at most.
    goby.lists.list_file_is_temporary = false;
    if (restore) {
        restore_screen(s, 1);
        // A command that ran a program left the console showing.
        s.machine.enter_full_screen();
    }
    park_cursor(s);
}

// Reached from main_loop and from the F1 window. Nothing is saved at level 1 here, so a command
// that draws over the main screen has to restore it itself.
void alt_key_command(Goby& goby, int key) {
    click(goby.screen);
    // Taken before the switch, so it belongs to the format current when the key came; Alt-F3
    // changes the format but does not use it.
    const std::string_view extension = archive_extension(goby.archiver_index);
    switch (key) {
        case key_alt_f1:
            show_file_info(goby.screen, goby.files, extension);
            break;
        case key_alt_f1 + 1:  // Alt-F2
            // The present name is passed in, and what comes back goes through set_archive_name,
            // which checks its length before storing it.
            set_archive_name(goby, choose_archive(goby.screen, archive_search(goby), extension,
                                                  goby.settings.archive_name));
            break;
        case key_alt_f3:
            choose_format(goby);
            break;
        case key_alt_f1 + 3:  // Alt-F4
            goby.structures.structures_on = toggle_structures(goby.screen, goby.structures);
            break;
        case key_alt_f1 + 4:  // Alt-F5
            mark_batch(goby.screen, goby.files, goby.current_path, goby.archiver_index);
            break;
        case key_alt_f1 + 5:  // Alt-F6
            unmark_batch(goby.screen, goby.files, goby.current_path, goby.archiver_index);
            break;
        case key_alt_f1 + 6:  // Alt-F7
            edit_mark_list(goby.screen, goby.archiver, goby.files, goby.lists, goby.current_path,
                           goby.settings_state.editor_global, goby.shell.comspec);
            break;
        case key_alt_f1 + 7:  // Alt-F8
            ask_editor_name(goby.screen, places_of(goby), goby.settings_state.editor_global,
                            goby.settings.editor_name);
            break;
        case key_alt_f1 + 8:  // Alt-F9
            goby.settings.output_path = ask_output_path(goby.screen, goby.settings.output_path);
            break;
        case key_alt_f10:
            set_archive_name(goby, locate_archive(goby.screen,
                                                  search_places(goby.structures, goby.machine.dos(),
                                                                goby.current_path),
                                                  extension, goby.settings.archive_name));
            break;
        default:
            break;
    }
    // Needed when the handler is called straight from main_loop, whose later tests and end
    // condition read last_key again.
    goby.screen.last_key = 0;
    goby.lists.list_file_is_temporary = false;
}

// Works like alt_key_command, with the level 1 picture left alone. The archiver commands get a
// session, while the structure and exclude list commands get just the state they change.
void ctrl_key_command(Goby& goby, int key) {
    click(goby.screen);
    ArchiverSession session = archiver_session(goby);
    ListsState& lists = goby.lists;
    StructureState& structures = goby.structures;
    switch (key) {
        case key_ctrl_f1:
            archiver_help(session);
            break;
        case key_ctrl_f1 + 1:  // Ctrl-F2
            unpack_archive(session);
            break;
        case key_ctrl_f1 + 2:  // Ctrl-F3
            goby.archiver.unpack_output =
                ask_unpack_output(goby.screen, goby.archiver.unpack_output);
            break;
        case key_ctrl_f1 + 3:  // Ctrl-F4
            // The command's result becomes the active structure, as it does for Ctrl-F6.
            structures.active_structure = new_structure(goby.screen, structures);
            break;
        case key_ctrl_f1 + 4:  // Ctrl-F5
            remove_structure(goby.screen, structures);
            break;
        case key_ctrl_f1 + 5:  // Ctrl-F6
            structures.active_structure = select_structure(goby.screen, structures);
            break;
        case key_ctrl_f1 + 6:  // Ctrl-F7
            lists.exclude_file_name = ask_load_exclude_list(
                goby.screen, lists.exclude_list, goby.current_path, lists.exclude_file_name);
            break;
        case key_ctrl_f1 + 7:  // Ctrl-F8
            edit_exclude_list(goby.screen, lists.exclude_list, goby.current_path);
            break;
        case key_ctrl_f1 + 8:  // Ctrl-F9
            lists.exclude_file_name = ask_save_exclude_list(
                goby.screen, lists.exclude_list,
                search_places(goby.structures, goby.machine.dos(), goby.current_path),
                lists.exclude_file_name);
            break;
        case key_ctrl_f10:
            view_archive(session);
            break;
        default:
            break;
    }
    goby.screen.last_key = 0;
    goby.lists.list_file_is_temporary = false;
}

void finish(Goby& goby, bool clear) {
    Machine& m = goby.machine;
    // The console mode comes first, so that the clearing and the banner act on the console and not
    // on the full screen of the menus.
    m.enter_console_mode();
    if (clear) m.clear_window();
    print_banner(goby.screen);
}

}  // namespace goby
