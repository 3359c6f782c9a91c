// pcrt_loop.cpp - start-up of the run-time, the event loop, timers and pop-ups.
//
// RunUserInterface runs on the user-interface thread: it fires the timer controls of the
// displayed panels when their (scaled) interval has passed, draws what changed, and takes
// events from the front end: a key presses the control that carries it, a close goes to the
// panel callback. Callbacks run on this thread with the panel lock released. QuitUserInterface
// may be called from any thread; the loop notices it within one wait (at most 50 ms).
#include "pcrt_ui.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// Starts the run-time and drives the user interface. pcrt_init reads the command line into the
// batch settings and picks the batch or terminal front end. RunUserInterface then repeats one
// cycle: run the due timer callbacks, draw if pcrt_ui_changed was called, and wait for one
// front-end event until the next timer tick. Panel data is read under pcrt_ui_lock, but callbacks
// are copied out and called after the lock is released. pcrt_init records its own thread as the
// user-interface thread, so it must run on the thread that later runs the loop.
const pcrt_frontend *frontend = &pcrt_fe_batch;
std::thread::id ui_thread;
// Set by any change that needs drawing and cleared by pcrt_ui_take_changed, so several changes
// lead to a single draw.
std::atomic<bool> changed{false};
std::atomic<bool> quit{false};
std::atomic<int> quit_code{0};
constexpr double LOOP_WAIT_MAX = 0.05;   // real seconds between checks of the quit flag

struct due_tick {
    int panel, control;
    CtrlCallbackPtr cb;
};

// Collects the timers that are due and sets their next tick; returns the real seconds until
// the next one (or LOOP_WAIT_MAX).
double timers_due(std::vector<due_tick> *due)
{
    // Each due timer is copied with its callback so that the loop can call it after the lock is
    // released. Example: an interval of 0.5 with a time scale of 0.01 gives a period of 0.005 s,
    // and a timer due 0.002 s from now lowers the wait from 0.05 to 0.002.
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    double now = pcrt_now(), wait = LOOP_WAIT_MAX;
    for (int i = 0; i < PCRT_PANEL_MAX; i++) {
        pcrt_panel &p = pcrt_panels[i];
        if (!p.used || !p.displayed)
            continue;
        for (int k = 0; k < p.nctrl; k++) {
            pcrt_ctrl &c = p.ctrls[k];
            if (c.kind != ctrl_kind::timer || !c.enabled || c.interval <= 0 || !c.callback)
                continue;
            double period = c.interval * pcrt_time_scale();
            if (now >= c.next_tick) {
                due->push_back({i + 1, c.id, c.callback});
                // Ticks missed while a callback ran are not made up.
                c.next_tick = now + period;
            }
            if (c.next_tick - now < wait)
                wait = c.next_tick - now;
        }
    }
    return wait < 0 ? 0 : wait;
}

void draw_if_changed()
{
    if (pcrt_ui_take_changed())
        frontend->draw();
}
}  // namespace

const pcrt_frontend *pcrt_fe()
{
    return frontend;
}

bool pcrt_batch()
{
    return frontend == &pcrt_fe_batch;
}

bool pcrt_on_ui_thread()
{
    return std::this_thread::get_id() == ui_thread;
}

void pcrt_ui_changed()
{
    changed = true;
}

bool pcrt_ui_take_changed()
{
    // exchange reads and clears the flag in one step, so a change marked while a draw runs is kept
    // for the next draw.
    return changed.exchange(false);
}

namespace {
const char USAGE[] = "usage: %s [--batch [--press KEYS]... [--answer N]... [--popup-run WORD]...] "
                     "[--dir FOLDER] [--line-account FILE] [--help]\n";

// What --help prints after the usage line: every option and environment variable, one line each.
const char *const HELP_LINES[] = {
    "  --dir FOLDER         the program folder, which holds the version folder, the settings and "
    "Korvex.log (default: the program's own folder)",
    "  --batch              no terminal panel: the transcript and the messages go to standard "
    "output, the exit status is the result",
    "  --press KEYS         (batch) press the panel's controls with these keys, in order, once "
    "the program runs",
    "  --answer N           (batch) answer the next question with button N (1 to 3)",
    "  --popup-run WORD     (batch) one word of the command run before each pop-up's button is "
    "pressed",
    "  --line-account FILE  write the bytes and waits of the serial line to FILE at the end",
    "  --help               print this and exit",
    "  KORVEX_DRIVE_C       the folder that stands for drive C: (the dated logs go to its "
    "Temp_Loader folder; default: the home folder)",
    "  KORVEX_TIME_SCALE    factor on every pause and time-out (0.01: a hundred times faster)",
};

// Returns 1, which pcrt_init passes on, so --help can be told apart from the -1 of a bad argument.
int help(const char *program)
{
    printf(USAGE, program);
    for (const char *line : HELP_LINES)
        printf("%s\n", line);
    fflush(stdout);
    return 1;
}
}  // namespace

// An option that needs a value but comes last on the line falls through to the usage error.
// Returns help's 1, -1 for a bad argument, or the result of the front end's start.
int pcrt_init(int argc, char *argv[])
{
    // This is recorded first, so pcrt_on_ui_thread is true only on the thread that called
    // pcrt_init.
    ui_thread = std::this_thread::get_id();
    bool batch = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (!strcmp(a, "--help")) {
            return help(argv[0]);
        } else if (!strcmp(a, "--batch")) {
            batch = true;
        } else if (!strcmp(a, "--press") && has_value) {
            pcrt_batch_press(argv[++i]);
        } else if (!strcmp(a, "--answer") && has_value) {
            // atoi gives 0 for text that is not a number, so such text is rejected here as well.
            int n = atoi(argv[++i]);
            if (n < 1 || n > 3) {
                fprintf(stderr, "%s: --answer takes 1, 2 or 3\n", argv[0]);
                return -1;
            }
            pcrt_batch_answer(n);
        } else if (!strcmp(a, "--popup-run") && has_value) {
            pcrt_batch_popup_word(argv[++i]);
        } else if (!strcmp(a, "--dir") && has_value) {
            pcrt_set_project_dir(argv[++i]);
        } else if (!strcmp(a, "--line-account") && has_value) {
            pcrt_line_account_to(argv[++i]);
        } else {
            fprintf(stderr, USAGE, argv[0]);
            return -1;
        }
    }
    frontend = batch ? &pcrt_fe_batch : &pcrt_fe_term;
    quit = false;
    return frontend->start();
}

// Presses the first visible, undimmed button, radio or toggle that carries key, in slot order.
// While a pop-up is installed, only the topmost pop-up is searched. A radio is set to 1 and a
// toggle flips before its callback gets EVENT_COMMIT. Returns false when no control matches.
bool pcrt_ui_press(char key)
{
    int panel = 0;
    pcrt_ctrl hit;
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        int top = pcrt_panel_top_popup();
        for (int i = 0; i < PCRT_PANEL_MAX && !panel; i++) {
            pcrt_panel &p = pcrt_panels[i];
            if (!p.used || !p.displayed || (top && top != i + 1))
                continue;
            for (int k = 0; k < p.nctrl; k++) {
                pcrt_ctrl &c = p.ctrls[k];
                bool pressable = c.kind == ctrl_kind::button || c.kind == ctrl_kind::radio ||
                                 c.kind == ctrl_kind::toggle;
                if (!pressable || c.key != key || c.dimmed || !c.visible)
                    continue;
                if (c.kind == ctrl_kind::radio)
                    c.value = 1;
                else if (c.kind == ctrl_kind::toggle)
                    c.value = c.value ? 0 : 1;
                panel = i + 1;
                // A copy is kept so the callback can be called after the lock is released, even if
                // the control changes in the meantime.
                hit = c;
                break;
            }
        }
        if (panel)
            pcrt_ui_changed();
    }
    if (!panel)
        return false;
    if (hit.callback)
        hit.callback(panel, hit.id, EVENT_COMMIT, nullptr, 0, 0);
    return true;
}

// EVENT_CLOSE goes to the topmost pop-up, or else to the first displayed ordinary panel; nothing
// happens if that panel has no callback.
void pcrt_ui_close()
{
    PanelCallbackPtr cb = nullptr;
    int panel;
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        panel = pcrt_panel_top_popup();
        if (!panel)
            panel = pcrt_panel_main();
        pcrt_panel *p = pcrt_panel_get(panel);
        if (p)
            cb = p->callback;
    }
    if (cb)
        cb(panel, EVENT_CLOSE, nullptr, 0, 0);
}

int RunUserInterface()
{
    quit = false;
    while (!quit) {
        std::vector<due_tick> due;
        double wait = timers_due(&due);
        for (const due_tick &t : due) {
            t.cb(t.panel, t.control, EVENT_TIMER_TICK, nullptr, 0, 0);
            // Once a callback has asked to quit, the remaining due callbacks are skipped.
            if (quit)
                break;
        }
        if (quit)
            break;
        draw_if_changed();
        pcrt_event ev;
        // The wait ends at the next timer tick and lasts at most 50 ms. A false result means there
        // was no event, and the loop goes round again.
        if (!frontend->next_event(wait, &ev))
            continue;
        if (ev.kind == pcrt_event::press)
            pcrt_ui_press(ev.key);
        else if (ev.kind == pcrt_event::close)
            pcrt_ui_close();
        else if (ev.kind == pcrt_event::end)
            break;
    }
    // The last changes are drawn before returning. After an end event the result is the last code
    // given to QuitUserInterface, or 0 if it was never called.
    draw_if_changed();
    return quit_code;
}

int QuitUserInterface(int returnCode)
{
    // The code is stored before the flag, so the loop that sees quit also sees the code.
    quit_code = returnCode;
    quit = true;
    return 0;
}

int ProcessDrawEvents()
{
    // On other threads this does nothing, and their changes are drawn later by the loop.
    if (pcrt_on_ui_thread())
        draw_if_changed();
    return 0;
}

int SetWaitCursor(int)
{
    return 0;
}

int MessagePopup(const char *title, const char *message)
{
    frontend->message(title ? title : "", message ? message : "");
    return 0;
}

int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, char *response,
                        int maxResponseLength, int, int, int enterButton, int escapeButton)
{
    const char *buttons[3] = {button1, button2, button3};
    // The reply text is only emptied here; the result is whatever the front end's question
    // returns.
    if (response && maxResponseLength > 0)
        response[0] = 0;
    return frontend->question(title ? title : "", message ? message : "", buttons, enterButton,
                              escapeButton);
}

int GetUserEvent(int, int *panel, int *control)
{
    // Always reports EVENT_COMMIT; panel and control hold whatever the front end fills in.
    frontend->popup_event(panel, control);
    return EVENT_COMMIT;
}
