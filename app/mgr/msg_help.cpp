// msg_help.cpp - the help pages, screen 1: full-screen pictures of the language folder chosen
// by the screen the help was opened from, paged with the arrows. Opened by HELP as a pop-up in
// modal mode 3, so keys come straight to the handler.
#include "gui/gui_screen.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"

namespace korvex {

int32_t help_page;
int32_t help_page_count;
const char *help_name = "";
gui_image help_image;

// The page sets: the return screens (ranges, ended by 0), the pages' file names.
struct help_set {
    // The aggregate initialisers zero-fill the unused rows, which gives the {0, 0} terminator. No
    // set uses more than 9 of the 16 rows.
    int16_t screens[16][2];  // {first, last} ranges, ended by {0, 0}
    int32_t count;
    // No set's count exceeds 6, the size of names, so help_page < count keeps the lookup in
    // bounds.
    const char *names[6];
};

static const help_set help_sets[] = {
    {{{3, 4}, {6, 10}}, 1, {"cont_prm.bmp"}},
    {{{5, 5}, {17, 17}, {23, 23}}, 2, {"hlprdelta.bmp", "hlprdelta2.bmp"}},
    {{{11, 14}}, 1, {"mohm_prm.bmp"}},
    {{{15, 16}, {18, 19}}, 1, {"earth_prm.bmp"}},
    {{{20, 20}, {30, 31}, {102, 104}, {107, 107}, {118, 118}, {121, 121}},
     5,
     {"rearthprm.bmp", "rearthprm2.bmp", "rearthprm3.bmp", "rearthprm4.bmp", "rearthprm5.bmp"}},
    {{{21, 22}, {24, 29}, {113, 113}, {115, 115}},
     5,
     {"loop_prm.bmp", "loop_prm2.bmp", "loop_prm3.bmp", "loop_prm4.bmp", "loop_prm5.bmp"}},
    {{{32, 36}, {117, 117}},
     6,
     {"line_prm.bmp", "line_prm2.bmp", "line_prm3.bmp", "line_prm4.bmp", "line_prm5.bmp",
      "line_prm6.bmp"}},
    {{{37, 50}, {80, 80}, {82, 83}, {86, 89}, {93, 94}, {97, 97}, {105, 106}, {122, 123},
      {137, 138}},
     6,
     {"rcddt_prm.bmp", "rcddt_prm2.bmp", "rcddt_prm3.bmp", "rcddt_prm4.bmp", "rcddt_prm5.bmp",
      "rcddt_prm6.bmp"}},
    {{{51, 52}}, 1, {"clamp_prm.bmp"}},
    {{{53, 54}}, 1, {"phrot_prm.bmp"}},
    {{{55, 58}}, 2, {"pwr_prm.bmp", "pwr_prm2.bmp"}},
    {{{59, 61}}, 2, {"fft_prm.bmp", "fft_prm2.bmp"}},
    {{{62, 66}},
     5,
     {"setup_mnu.bmp", "setup_mnu2.bmp", "setup_mnu3.bmp", "setup_mnu4.bmp", "setup_mnu5.bmp"}},
    {{{71, 71}, {100, 100}},
     5,
     {"memory_h.bmp", "memory_h2.bmp", "memory_h3.bmp", "memory_h4.bmp", "memory_h5.bmp"}},
    {{{128, 132}, {135, 135}},
     6,
     {"dv_prm.bmp", "dv_prm2.bmp", "dv_prm3.bmp", "dv_prm4.bmp", "dv_prm5.bmp", "dv_prm6.bmp"}},
};

// The page set of a return screen; null for a screen of none.
static const help_set *help_set_of(int32_t screen) {
    // Sets are searched in table order, and the first range holding the screen wins.
    for (const help_set &set : help_sets)
        for (const auto &range : set.screens) {
            // A zero first element ends the set's list. No range starts at 0, so screen 0 matches
            // none.
            if (range[0] == 0)
                break;
            if (screen >= range[0] && screen <= range[1])
                return &set;
        }
    return nullptr;
}

void msg_help_bitmap(gui_ctx *ctx) {
    const help_set *set = help_set_of(ctx->return_screen);
    // With no set, help_page_count and help_name keep their previous values. An unknown screen
    // then redraws the last page shown, or just the bare folder path before any page.
    if (set) {
        help_page_count = set->count;
        if (help_page >= 0 && help_page < set->count)
            help_name = set->names[help_page];
    }
    msg_language_folder(ctx->state->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
    msg_path_append(msg_folder_path, MSG_PATH_SIZE, help_name);
    // A failed draw clears the image's path.
    if (gui_draw_bmp_file(msg_folder_path, &help_image, 0, 0) != 0)
        help_image.path[0] = 0;
    msg_refresh_lcd();
}

static void help_close(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The monitor is restarted only if it is idle and the rotary switch is neither on setup nor
    // off. GUI_OPEN set it to idle.
    if (s->rotary_code != ROTARY_SETUP && s->rotary_code != ROTARY_OFF &&
        s->seq_state == seq::idle) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    gui_return(ctx);
}

int msg_help_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        // The measurement sequence is stopped while the help is open; help_close starts it again.
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
        s->screen_settled = 0;
        s->screen_events = 0;
        // Each opening starts at the first page of the return screen's set.
        help_page = 0;
        msg_help_bitmap(ctx);
        break;
    case GUI_KEY_UP: case GUI_KEY_LEFT:
        if (help_page > 0) {
            help_page--;
            msg_help_bitmap(ctx);
        }
        break;
    case GUI_KEY_DOWN: case GUI_KEY_RIGHT:
        // Paging is kept within 0 to count - 1, so a one-page set ignores the arrows.
        if (help_page < help_page_count - 1) {
            help_page++;
            msg_help_bitmap(ctx);
        }
        break;
    case GUI_KEY_OK: case GUI_KEY_HELP:
        help_close(ctx);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace korvex
