// rec_erase_screen.cpp - screens 71 (tree mode) and 141 (tabular mode): the results memory
// erased and made again, empty, in the memory mode the setup menu chose, written to the card
// at once, and the mode recorded in the setup and on the card.
//
// OK asks for the confirmation (208); OK again erases. The new volume is made under
// sd_image_lock, so the PC link never sees it half made; the write-back takes the lock again.
#include <cstring>
#include "drivers/lcd/dev_lcd.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_start.h"
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_labels.h"
#include "storage/records/rec_save.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int32_t SCREEN_SETUP_MENU = 62, SCREEN_HELP = 1, LIST_ID = 107;
constexpr int16_t MSG_ERASE_CONFIRM = 208;
// The start of the old volume is overwritten with this text before the new one is made.
constexpr char DESTROY_TEXT[] = "D\xc3\xa9truit le d\xc3\xa9" "but de la sdcard pour casser la sd.";
static_assert(sizeof DESTROY_TEXT - 1 == 50, "the marker text");
constexpr int DESTROY_BYTES = 48;

const gui_image *s_key_holder = &mem_softkey;
char s_caption[4][12] = {"", "", "", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
const char *const s_choice_text[] = {"Erase memory"};
gui_text_items s_choice_items = {1, s_choice_text};
int32_t s_choice;
gui_text_list s_choice_list = {{LIST_ID, gui_widget_type::text_list, 100, 60}, &s_choice_items,
                               14, &s_choice, "Terminal_6x8"};

void show_picture(mgr_state *s) {
    char path[MSG_PATH_SIZE];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, mem_mode_active ? "cp_mem_tab.bmp" : "cp_mem.bmp");
    if (mgr_draw_bmp_centered(path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH, MSG_BOX_HEIGHT) < 0)
        msg_show_file_not_found(s);
    msg_refresh_lcd();
}

// The new volume on the RAM disk, mounted on /mem1, with its first files. The card's mount
// leaves too (it comes back after the write-back): every mounted volume holds a range of the
// global inode numbers, and a tabular volume needs a larger one than a tree volume left.
// Whether the card was mounted.
bool make_volume(mgr_state *s) {
    pthread_mutex_lock(&sd_image_lock);
    bool card_mounted = umount("/mem") == 0;
    umount("/mem1");
    int fd = open("/dev/ram", (int)(OPEN_WRITE | OPEN_TRUNC), 0);
    if (fd >= 0) {
        write(fd, DESTROY_TEXT, DESTROY_BYTES);
        close(fd);
        mem_screens_reset();
    }
    rec_ramdisk_format(mem_mode_active);
    mount(FS_UFSX, "/dev/ram", "/mem1");
    if (mem_mode_active == 1) {
        mem_root = mem_node_new("/mem1");
        if (mem_root) {
            mem_tree_expand(mem_root, "/mem1");
            mem_top = mem_root;
            mem_load_object_names(s->setup_values.language, mem_object_names);
            mem_object_create(mem_top, mem_object_names, 1);
        }
    } else {
        usleep(1000000);
        int t = open("/mem1/.testSort", (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 0);
        if (t >= 0) {
            write(t, &s->setup_values.sort_order, 1);
            close(t);
        }
    }
    rec_image_dirty = 1;
    pthread_mutex_unlock(&sd_image_lock);
    return card_mounted;
}

void erase(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    show_picture(s);
    bool card_mounted = make_volume(s);
    rec_ramdisk_flush();
    if (card_mounted)
        mount(FS_UFSX, "/dev/hd/sd0", "/mem");
    s->info_msg = 0;
    s->setup_values.mem_mode = mem_mode_active ? 1 : 0;
    int card = open("/dev/hd/sd0", (int)(OPEN_READ | OPEN_WRITE), 0);
    if (card >= 0) {
        uint8_t flag = s->setup_values.mem_mode;
        ioctl(card, (int)SD_SET_FLAG, &flag);
        close(card);
    }
    setup_save(&s->setup_values);
    gui_set_initial_focus(7);
    gui_switch_screen(ctx, SCREEN_SETUP_MENU);
}

}  // namespace

gui_widget *const rec_erase_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                      &s_keys[0].head,     &s_keys[1].head,
                                      &s_keys[2].head,     &s_keys[3].head,
                                      &s_choice_list.head};
const uint32_t REC_ERASE_COUNT = sizeof rec_erase_list / sizeof rec_erase_list[0];

int rec_ramdisk_format(uint8_t mode) {
    if (mode > 1)
        return 0;
    mkfs_params p = {mode == 1 ? 12500u : 10900u, 32768, 256, REC_IMAGE_SIZE};
    return mkfs(FS_UFSX, "/dev/ram", &p);
}

int rec_erase_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = mem_state(ctx);
    bool confirming = ctx->modal_mode != GUI_MODAL_NONE;
    switch (code) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_widget(gui_widget_index(LIST_ID)); break;
    case GUI_KEY_OK:
        if (confirming) {
            erase(ctx);
        } else {
            s->error_msg = 0;
            mem_show_message(ctx, MSG_ERASE_CONFIRM);
        }
        break;
    case GUI_KEY_SOFT1 + 3:
        if (confirming) {
            mem_close_message(ctx);
            gui_repaint_screen(ctx);
        } else {
            gui_set_initial_focus(mem_mode_active == 1 ? 11 : 7);
            gui_switch_screen(ctx, SCREEN_SETUP_MENU);
        }
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
