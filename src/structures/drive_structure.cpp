#include "structures/drive_structure.h"

#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "structures/structure_scan.h"

namespace goby {

namespace {

char drive_letter_of(const Dos& dos, int drive) {
    const std::string directory = dos.current_directory(drive);
    if (!directory.empty()) return directory.front();
    return static_cast<char>((drive == 0 ? dos.current_drive() : drive) + 64);
}

}  // namespace

DirectorySearch dos_directory_search(Dos& dos) {
    // Names and kinds are all a scan or a search of the structure needs.
    return [&dos](std::string_view pattern, std::uint8_t attr_mask, const EntryVisitor& visit) {
        SearchRec rec;
        for (int code = dos.find_first(pattern, attr_mask, rec, FindDetail::names); code == dos_ok;
             code = dos.find_next(rec)) {
            if (!visit(FoundEntry{rec.name, rec.attr, rec.linked})) return;
        }
    };
}

void init_structure(StructureState& state, const Dos& dos, int drive) {
    clear_structure(active(state), drive_letter_of(dos, drive));
}

void build_structure(StructureState& state, Dos& dos, int drive, const ScanStop& stop) {
    scan_into_structure(
        active(state), drive_letter_of(dos, drive), dos_directory_search(dos), stop,
        [&dos](const std::vector<std::string>& directories) { dos.read_ahead(directories); });
}

ScanStop esc_ends_scan(Machine& machine) {
    // A look at the keyboard costs one system call, a directory's search several: every
    // directory is looked at, so Esc ends the scan at once.
    return [&machine] { return machine.take_esc(); };
}

std::string search_structure(StructureState& state, Dos& dos, std::string_view name,
                             std::uint8_t attr) {
    return search_structure(state, dos_directory_search(dos), name, attr);
}

SearchPlaces search_places(StructureState& state, Dos& dos, std::string_view current_path) {
    return {dos, std::string(current_path),
            [&state, &dos](std::string_view name, std::uint8_t attr) {
                if (!active_slot_in_use(state)) return std::string();
                return search_structure(state, dos, name, attr);
            }};
}

void scan_start_drive(Screen& screen, StructureState& state) {
    if (!state.structures_on) return;
    Machine& machine = screen.machine;
    machine.set_text_attr(attr_normal | attr_blink);
    show_status(screen, "Obtaining directory structure");
    machine.set_text_attr(attr_normal);
    init_structure(state, machine.dos(), 0);
    build_structure(state, machine.dos(), 0, esc_ends_scan(machine));
    mark_slot(state, state.active_structure, true);
}

}  // namespace goby
