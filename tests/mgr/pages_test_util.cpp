// pages_test_util.cpp - the pages' test set-up (pages_test_util.h).
#include "pages_test_util.h"
#include <cstring>
#include "bus.h"
#include "drivers/board/board_lines.h"
#include "fs/vfs.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "outside.h"
#include "ulib/syscalls.h"

namespace korvex {

// Every pages test shares p_state and p_ctx; pages_state rebuilds them at the start of each run.
mgr_state p_state;
gui_ctx p_ctx;
// The lambda given to gui_run captures nothing, so it reaches the test body through this static,
// which pages_run sets first.
static void (*s_fn)();

// Everything is zeroed before the fields are set. The descriptors are then set to -1 so none reads
// as open, and cur_record and mgr_state_ref are tied to the shared globals.
static void pages_state() {
    memset(&p_state, 0, sizeof p_state);
    memset(&p_ctx, 0, sizeof p_ctx);
    memset(&mgr_record, 0, sizeof mgr_record);
    p_state.cur_record = &mgr_record;
    p_state.log_fd = p_state.pc_port_fd = p_state.saved_fd = -1;
    p_state.mem_fd = p_state.r8c_rd_fd = p_state.r8c_wr_fd = -1;
    p_state.setup_values.language = 2;
    p_state.rotary_code = 31;
    p_state.rcdb_board = 1;
    p_ctx.state = &p_state;
    p_ctx.board_fd = open("/dev/board", OPEN_WRITE);
    p_ctx.alarm_hz = 2000;
    p_ctx.alarm_ms = 1500;
    p_ctx.click_level = 2;
    display_source = DISPLAY_LIVE;
    mgr_state_ref = &p_state;
}

void pages_run(const pages_fixture &f, void (*fn)()) {
    s_fn = fn;
    // Inside the run the display is opened, then the state is reset, then the screen table is
    // installed, and only then does the test body run.
    gui_run(f, [] {
        tk_open_display();
        pages_state();
        gui_install_screens(gui_screen_table);
        s_fn();
    });
}

// Makes each parent folder but not the last part. For "/mnt/a/b.bmp" the slashes at 4 and 6 make
// "/mnt" and "/mnt/a". The search starts at 1 so the leading slash makes nothing.
static void pages_mkdirs(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0);
}

void pages_picture(const std::string &path, int w, int h, uint32_t rgb) {
    pages_mkdirs(path);
    // BMP rows are padded to 4 bytes: w = 5 gives row 8. The row * h zero bytes make every pixel
    // palette index 0, whose single entry is rgb.
    int row = (w + 3) & ~3;
    gui_put_file(path.c_str(), gui_bmp_bytes(w, h, 8, &rgb, 1, std::string((size_t)(row * h), '\0')));
}

uint32_t pages_pixel(int x, int y) {
    // tk_shot refreshes first, so the pixel comes from the frame now displayed.
    tk_shot();
    return gui_screen_pixel(x, y);
}

void pages_open(int32_t screen) {
    p_ctx.modal_mode = GUI_MODAL_NONE;
    gui_open_screen(&p_ctx, screen);
}

const gui_widget *pages_widget(int32_t id, gui_widget_type type) {
    // Looks only at the widget list of the screen on show and returns the first widget that
    // matches both id and type.
    const struct gui_screen &sc = gui_screens[gui_state.screen];
    for (uint32_t i = 0; i < sc.count; i++)
        if (sc.widgets[i]->id == id && sc.widgets[i]->type == type)
            return sc.widgets[i];
    return nullptr;
}

const gui_softkey *pages_softkey(int32_t id) {
    return (const gui_softkey *)pages_widget(id, gui_widget_type::softkey);
}

std::string pages_caption(int32_t id) {
    const gui_softkey *k = pages_softkey(id);
    return k ? k->caption : "(no soft key)";
}

const gui_image *pages_softkey_image(int32_t id) {
    const gui_softkey *k = pages_softkey(id);
    return k ? *k->holder : nullptr;
}

std::string pages_label(int32_t id) {
    const gui_label *l = (const gui_label *)pages_widget(id, gui_widget_type::label);
    return l ? l->text : "(no label)";
}

const gui_image *pages_icon(int32_t id) {
    const gui_icon *i = (const gui_icon *)pages_widget(id, gui_widget_type::icon);
    return i ? *i->holder : nullptr;
}

bool pages_shown(int32_t id) { return gui_is_visible(gui_widget_index(id)); }

void pages_healthy_supply(mgr_state *s) {
    memset(&s->res_volt, 0, sizeof s->res_volt);
    s->res_volt.vlpe_rms = s->res_volt.vln_rms = 230;
    s->res_volt.vnpe_rms = 0.3f;
    s->res_volt.freq = 50;
    mgr_r8c_put_u16(s, R8C_MSR_FLTR_TEMP, (uint16_t)(25 * 6.2));
}

bool pages_pa27() { return hw_read32(PIOA + PIO_ODSR) >> 27 & 1; }

int pages_tones() {
    // The 1.6 s wait lets the last tone end. At most BUZZER_LOG_MAX entries are read.
    tk_wait(1600);
    buzzer_tone t[BUZZER_LOG_MAX];
    return buzzer_tones(t, BUZZER_LOG_MAX);
}

// The first sizeof(res_loop) bytes of result are copied, so the buffer must be at least that
// large.
void pages_put_loop(const res_loop &r) { memcpy(p_state.result, &r, sizeof r); }

res_loop pages_loop_result() {
    res_loop r;
    memcpy(&r, p_state.result, sizeof r);
    return r;
}

}  // namespace korvex
