// pcrt_ui.h - inside the panel stand-in: the panel and control records, the resource loader and
// the front-end interface that both the terminal and the batch front end fill.
//
// All panel records are guarded by pcrt_ui_lock (recursive: a front end drawing under it may
// read what it needs). Callbacks are always called with the lock released.
#pragma once
#include "pcrt.h"
#include <mutex>
#include <string>

enum class ctrl_kind { button, radio, toggle, gauge, textbox, timer, led, text, picture };

struct pcrt_ctrl {
    int id = 0;
    ctrl_kind kind = ctrl_kind::text;
    char key = 0;                // key that presses it (buttons, radio buttons, toggles)
    int row = 0, col = 0;        // place on the panel's character grid
    int height = 1, width = 20;
    std::string label, tooltip;
    std::string text, default_text;     // text controls and text boxes
    double value = 0, default_value = 0;
    bool dimmed = false, visible = true, bold = false;
    int fill_color = 0, text_color = 0;
    double interval = 1.0;       // timers: nominal seconds
    bool enabled = false;
    double next_tick = 0;        // timers: pcrt_now() of the next tick
    std::string callback_name;
    CtrlCallbackPtr callback = nullptr;
};

constexpr int PCRT_CTRL_MAX = 64;
constexpr size_t PCRT_TEXTBOX_MAX = 1 << 20;   // a text box keeps its last 1 MiB

struct pcrt_panel {
    bool used = false;
    int resource = 0;
    bool displayed = false;
    int popup_order = 0;         // > 0 while installed as a modal pop-up
    bool popup_worker = false;   // installed by the worker thread, which takes its events
    int rows = 24, cols = 100;
    std::string title;
    std::string callback_name;
    PanelCallbackPtr callback = nullptr;
    pcrt_ctrl ctrls[PCRT_CTRL_MAX];
    int nctrl = 0;
};

extern std::recursive_mutex pcrt_ui_lock;
extern pcrt_panel pcrt_panels[PCRT_PANEL_MAX];

pcrt_panel *pcrt_panel_get(int handle);              // lock held by the caller
pcrt_ctrl *pcrt_ctrl_get(pcrt_panel *p, int id);
int pcrt_panel_top_popup();                           // handle of the top pop-up, or 0
int pcrt_panel_main();                                // the first displayed ordinary panel, or 0
void pcrt_ui_changed();                               // something to draw
bool pcrt_ui_take_changed();
bool pcrt_on_ui_thread();

// Reads panel `resource` of the resource file into *into (callbacks still unbound).
// 0, UIEResourceNotFound when the file or the panel is missing, or -1 for a malformed line.
int pcrt_uir_load(const char *path, int resource, pcrt_panel *into);
void pcrt_bind_callbacks(pcrt_panel *p);

// Presses the control with this key on the top pop-up, or else on the displayed panels:
// radio buttons switch on, toggles flip, and the callback gets EVENT_COMMIT.
// Returns false when no pressable control has that key.
bool pcrt_ui_press(char key);
// Closes the top pop-up, or else the main panel, through its panel callback.
void pcrt_ui_close();

// What a front end does. Every member is set.
struct pcrt_event {
    enum kind_t { none, press, close, end } kind = none;
    char key = 0;
};
struct pcrt_frontend {
    int (*start)();                                          // 0 or < 0
    void (*draw)();                                          // the panels changed
    bool (*next_event)(double wait, pcrt_event *ev);         // UI thread; waits at most `wait`
    void (*message)(const char *title, const char *text);    // modal; any thread
    int (*question)(const char *title, const char *text, const char *const buttons[3],
                    int enter, int escape);                  // button number
    void (*popup_event)(int *panel, int *control);           // a press on the top pop-up
    void (*textbox_append)(int panel, int control, const char *text);
};
extern const pcrt_frontend pcrt_fe_batch;
extern const pcrt_frontend pcrt_fe_term;
const pcrt_frontend *pcrt_fe();

// Batch options, given by pcrt_init.
void pcrt_batch_press(const char *keys);
void pcrt_batch_answer(int button);
// One more word of the command that answers the pop-ups (its argument vector, no shell).
void pcrt_batch_popup_word(const char *word);
