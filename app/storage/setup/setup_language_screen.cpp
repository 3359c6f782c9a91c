// setup_language_screen.cpp - screen 66, the language: a list of the five languages 1 to 5
// (the user's folder, language 6, can be stored but not chosen here). OK takes the language,
// reloads the status bar's titles in it and installs its default folder tree of the results
// memory as "/etc/dflt_tree.rc", every time, even for the language already in use.
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"
#include "mgr/sbar.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int LANGUAGES = 5;
constexpr int32_t TITLE_SETUP = 62;
constexpr int COPY_CHUNK = 64;
constexpr const char *TREE_PATH = "/etc/dflt_tree.rc";

const gui_image *const s_items_list[LANGUAGES] = {
    &setup_choice_language[0], &setup_choice_language[1], &setup_choice_language[2],
    &setup_choice_language[3], &setup_choice_language[4]};
const gui_image_items s_items = {LANGUAGES, s_items_list};
gui_icon_list s_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, 110, 50}, &s_items,
                        &setup_choice};

// The language folder's "dflt_tree.rc" copied into TREE_PATH (the old copy is removed first;
// without a source none is left).
void install_tree(mgr_state *s) {
    remove(TREE_PATH);
    char path[64];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, "dflt_tree.rc");
    int from = open(path, OPEN_READ, 0);
    if (from < 0)
        return;
    int to = open(TREE_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    char chunk[COPY_CHUNK];
    for (int n; to >= 0 && (n = read(from, chunk, sizeof chunk)) > 0;) {
        if (write(to, chunk, n) < n) {
            static const char ERROR[] = "error:cannot write destination file /etc/def_tree.rc\r\n";
            write(s->log_fd, ERROR, sizeof ERROR - 1);
            mgr_log_guard(s);
            break;
        }
    }
    if (to >= 0)
        close(to);
    close(from);
}

}  // namespace

gui_widget *const setup_language_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                           &s_list.head};
const uint32_t SETUP_LANGUAGE_COUNT = sizeof setup_language_list / sizeof setup_language_list[0];

int setup_language_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        // Language 6 opens at the first entry (the list wraps its choice 5 to 0).
        setup_choice = s->setup_values.language >= 1 ? s->setup_values.language - 1 : 0;
        break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_widget(gui_widget_index(SETUP_LIST_ID)); break;
    case GUI_KEY_SOFT1 + 3:
    case GUI_KEY_TEST: setup_back_to_menu(ctx, SETUP_FOCUS_LANGUAGE); break;
    case GUI_KEY_OK:
        s->setup_values.language = setup_choice % LANGUAGES + 1;
        sbar_show_title(TITLE_SETUP, s->setup_values.language);
        install_tree(s);
        setup_back_to_menu(ctx, SETUP_FOCUS_LANGUAGE);
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
