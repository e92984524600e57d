/*
 * Declares the drawing of the main screen and its archive line.
 */
#pragma once

namespace goby {

struct Goby;

void draw_main_screen(Goby& goby);
void show_archive_line(Goby& goby);

}  // namespace goby
