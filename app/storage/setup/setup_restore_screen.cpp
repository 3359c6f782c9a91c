// setup_restore_screen.cpp - screen 70, restore default: the EEPROM volume that holds /etc is
// made anew and the factory setup of the current language installed; the identity records
// (serial number, calibration and the PC link's identity "/etc/.sno" and "/etc/.fabid") are
// kept across it.
//
// The first OK only asks (information message 201); a second OK restores. The volume is
// unmounted, its start spoilt, made again and mounted by the console programs, each run in a
// child and waited for. Their results are checked: when one fails, the restore stops there,
// a picture says so, and the identity records read before stay in memory (not read again from
// a volume that may be gone) until a later attempt mounts /etc and writes them back. Only a
// restore that mounted /etc again reports itself done and saves the factory setup.
//
// Everything runs on mgrd's screen-loop thread, which blocks while each program runs.
#include <cstdarg>
#include <cstring>
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "gui/sbar_areas.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"
#include "ulib/termios.h"

namespace korvex {

namespace {

constexpr const char *EEPROM_DEVICE = "/dev/hd/hde";
constexpr const char *ETC = "/etc";
constexpr long PAUSE_US = 200000;
constexpr char DESTROY_MARK[] = "Destroy";  // written with its zero byte
constexpr int16_t MSG_CONFIRM = 201;
constexpr int KEPT_MAX = 16;  // bytes kept of an identity record

// An identity record kept across the restore, with its debug lines (none: not logged).
struct kept_file {
    const char *path;
    int size;        // bytes read and written back; 0: the file's own length (at most KEPT_MAX)
    bool always;     // written back even when it was missing (zero-filled)
    const char *read_line, *write_line, *cannot_line;
    uint8_t bytes[KEPT_MAX];
    int length;      // bytes held; -1 when the file was missing and is not written back
};
kept_file s_kept[] = {
    {"/etc/.s_num", 4, true, "Read /etc/.s_num %d bytes\r\n", "Write /etc/.s_num %d bytes\r\n",
     "Cannot open /etc/.s_num\r\n", {}, 0},
    {"/etc/.cal", 8, true, "Read /etc/.cal %d bytes\r\n", "Write /etc/.cal %d bytes\r\n",
     "Cannot open /etc/.cal\r\n", {}, 0},
    {"/etc/.sno", 0, false, nullptr, nullptr, nullptr, {}, 0},
    {"/etc/.fabid", 0, false, nullptr, nullptr, nullptr, {}, 0}};
bool s_kept_pending;  // a failed restore left the records in memory only

constexpr int ONE_PARM_LINE = 80;

// A formatted line of n characters: written when it has 1 to 79, else the crash text.
void one_line_write(int fd, const char *line, int n) {
    static const char CRASH[] = "oneParmWrite strlen crash\r\n";
    if (n >= 1 && n < ONE_PARM_LINE)
        write(fd, line, n);
    else
        write(fd, CRASH, sizeof CRASH - 1);
}

enum class restore_step { unmount, make, mount };

const gui_image *const s_items_list[] = {&setup_choice_restore};
const gui_image_items s_items = {1, s_items_list};
gui_icon_list s_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, 110, 80}, &s_items,
                        &setup_choice};

// One debug line (a format with at most one argument) when debug output is on.
void log_line(mgr_state *s, const char *format, ...) {
    if (!s->setup_values.debug || !format)
        return;
    va_list ap;
    va_start(ap, format);
    char line[ONE_PARM_LINE];
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    one_line_write(s->log_fd, line, n);
    mgr_log_guard(s);
}

void read_kept(mgr_state *s) {
    for (kept_file &k : s_kept) {
        memset(k.bytes, 0, sizeof k.bytes);
        int fd = open(k.path, OPEN_READ, 0);
        int n = fd < 0 ? 0 : read(fd, k.bytes, k.size ? k.size : KEPT_MAX);
        if (fd >= 0)
            close(fd);
        if (n < 0)
            n = 0;
        if (k.size)
            k.length = k.size;  // a missing or short record is kept zero-filled
        else
            k.length = fd < 0 ? -1 : n;
        log_line(s, k.read_line, n);
    }
}

// Writes the kept records back: false when one could not be written whole.
bool write_kept(mgr_state *s) {
    bool whole = true;
    for (kept_file &k : s_kept) {
        if (k.length < 0)
            continue;
        int fd = open(k.path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
        if (fd < 0) {
            whole = false;
            log_line(s, k.cannot_line);
            continue;
        }
        int n = write(fd, k.bytes, k.length);
        if (close(fd) != 0 || n != k.length)
            whole = false;
        log_line(s, k.write_line, n);
    }
    return whole;
}

// Runs one console program in a child whose output goes to the debug log: true when it ended
// with status 0.
bool run_program(mgr_state *s, const char *say, char *const argv[]) {
    int pid = vfork();
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        dup(s->log_fd);
        dup(s->saved_fd);
        if (s->setup_values.debug)
            oneParmWrite(1, say, EEPROM_DEVICE);
        execv(argv[0], argv);
        exit(-1);
    }
    int status = -1;
    bool ended = pid > 0 && waitpid(pid, &status, 0) == pid;
    usleep(PAUSE_US);
    return ended && status == 0;
}

// The volume made again: true when /etc is mounted on a new volume.
bool remake_volume(mgr_state *s, restore_step *failed) {
    char *umount_args[] = {(char *)"umount", (char *)ETC, nullptr};
    if (!run_program(s, "Umount %s\r\n", umount_args)) {
        *failed = restore_step::unmount;
        return false;
    }
    int fd = open(EEPROM_DEVICE, OPEN_WRITE | OPEN_TRUNC, 0);
    if (fd >= 0) {
        write(fd, DESTROY_MARK, sizeof DESTROY_MARK);
        close(fd);
    }
    log_line(s, "Destroy %s\r\n", EEPROM_DEVICE);
    usleep(PAUSE_US);
    char *mkfs_args[] = {(char *)"mkfs", (char *)"-t", (char *)"ufs", (char *)"-n", (char *)"100",
                         (char *)"-b", (char *)"499", (char *)"-s", (char *)"64", (char *)"-d",
                         (char *)EEPROM_DEVICE, nullptr};
    bool made = run_program(s, "mkfs %s\r\n", mkfs_args);
    // Mounting is tried even after a failed mkfs: a volume that still mounts holds /etc.
    char *mount_args[] = {(char *)"mount", (char *)"-t", (char *)"ufs", (char *)EEPROM_DEVICE,
                          (char *)ETC, nullptr};
    bool mounted = run_program(s, "mount %s\r\n", mount_args);
    if (!made || !mounted) {
        *failed = made ? restore_step::mount : restore_step::make;
        return false;
    }
    return true;
}

void show_picture(mgr_state *s, const char *name) {
    char path[64];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, name);
    if (mgr_draw_bmp_centered(path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH, MSG_BOX_HEIGHT) < 0)
        msg_show_file_not_found(s);
    msg_refresh_lcd();
}

// The restore after the confirmation. A failure leaves the failure picture up (modal).
void restore(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    show_picture(s, "cp_mem.bmp");
    if (!s_kept_pending)
        read_kept(s);
    s_kept_pending = true;
    restore_step failed = restore_step::mount;
    if (!remake_volume(s, &failed)) {
        // Nothing was destroyed when the unmount failed: the records are still on /etc.
        s_kept_pending = failed != restore_step::unmount;
        s->info_msg = 0;
        log_line(s, "Restore default failed at step %d\r\n", (int)failed);
        show_picture(s, "rst_err.bmp");
        return;
    }
    write_kept(s);
    s_kept_pending = false;
    log_line(s, "Restore default\r\n");
    uint8_t debug = s->setup_values.debug;
    setup_factory_defaults(&s->setup_values, s, s->rcdb_board);
    setup_pc_port_init(s);
    int n = setup_save(&s->setup_values);
    if (debug && n > 0)
        oneParmWrite(s->log_fd, "\r\nSETUP %4d Bytes Writed\r\n", n);
    s->unom_choice = (uint8_t)s->iUref;
    s->info_msg = 0;
    setup_back_to_menu(ctx, SETUP_FOCUS_RESTORE);
}

void close_message(gui_ctx *ctx) {
    ctx->state->info_msg = 0;
    gui_set_modal(ctx, GUI_MODAL_NONE);
    gui_repaint_screen(ctx);
}

}  // namespace

gui_widget *const setup_restore_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                          &s_list.head};
const uint32_t SETUP_RESTORE_COUNT = sizeof setup_restore_list / sizeof setup_restore_list[0];

void oneParmWrite(int fd, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char line[ONE_PARM_LINE];
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    one_line_write(fd, line, n);
}

void setup_pc_port_init(mgr_state *s) {
    termios t;
    if (tcgetattr(s->pc_port_fd, &t) == 0) {
        cfsetispeed(&t, SETUP_PC_SPEED);
        cfsetospeed(&t, SETUP_PC_SPEED);
        t.c_cflag = (t.c_cflag & ~(TTY_CSIZE | TTY_PARENB)) | TTY_CS8;
        tcsetattr(s->pc_port_fd, TCSANOW, &t);
    }
    s->setup_values.pc_speed = SETUP_PC_SPEED;
}

int setup_restore_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    bool asking = ctx->modal_mode != GUI_MODAL_NONE;
    switch (code) {
    case GUI_OPEN: setup_choice = 0; break;
    case GUI_KEY_OK:
        if (!asking) {
            s->info_msg = MSG_CONFIRM;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        } else if (s->info_msg == MSG_CONFIRM) {
            restore(ctx);
        } else {
            close_message(ctx);  // the failure picture
        }
        break;
    case GUI_KEY_SOFT1 + 3:
        if (asking)
            close_message(ctx);
        else
            setup_back_to_menu(ctx, SETUP_FOCUS_RESTORE);
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
