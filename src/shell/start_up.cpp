#include "shell/start_up.h"

#include "screen/dialog.h"
#include "screen/screen.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "structures/drive_structure.h"

namespace goby {

int start_up(Goby& goby) {
    Machine& m = goby.machine;
    Screen& s = goby.screen;
    m.tone_off();
    m.clear_window();
    goby.shell.cli_args = {};
    s.last_key = 0;
    init_screen(s);

    m.set_text_mode();
    m.set_text_attr(attr_normal);
    draw_main_screen(goby);
    scan_start_drive(s, goby.structures);
    show_status(s, "Arrows-highlight  <Return>-mark  <F9> Execute ");
    move_bar(s, 0, 0, panel_table[0].left, panel_table[0].right, 8, 17, colour_yellow,
             colour_blue);
    s.last_key = 0;
    main_loop(goby);
    return 0;
}

}  // namespace goby
