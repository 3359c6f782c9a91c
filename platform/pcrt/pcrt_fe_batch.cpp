// pcrt_fe_batch.cpp - the batch front end, for scripts and tests.
//
// The transcript (every text appended to a text box) goes to standard output as it grows;
// message pop-ups are printed there as "[title] text". The run is scripted:
//   - --press keys are pressed in order once the event loop runs;
//   - a modal pop-up is answered by pressing its first button, after the --popup-run command
//     (the user's hands on the instrument) has run, once per pop-up shown, in the folder the
//     program was started in (the updater makes its own folder the current one);
//   - two-button questions take the --answer values in order, then their Enter button;
//   - when nothing is left to press and no pool function runs, the main panel is closed, as a
//     user closing the window; if the program still runs after that, the loop ends.
#include "pcrt_ui.h"
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::mutex batch_lock;
std::deque<char> presses;
std::deque<int> answers;
bool closed = false;
std::mutex out_lock;
std::vector<std::string> popup_command;
char start_dir[MAX_PATHNAME_LEN];   // where the program was started: the pop-up command runs there
constexpr double POPUP_COMMAND_MAX = 60.0;   // real seconds a pop-up command may take

void out(const char *s)
{
    std::lock_guard<std::mutex> g(out_lock);
    fputs(s, stdout);
    fflush(stdout);
}

// The first visible, undimmed button of the top pop-up: its key and id. The user-interface
// thread leaves the pop-ups of the worker thread to the worker, which waits for their button.
bool popup_button(int *panel, int *control, char *key, bool worker_popups)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int top = pcrt_panel_top_popup();
    pcrt_panel *p = pcrt_panel_get(top);
    if (!p || (p->popup_worker && !worker_popups))
        return false;
    for (int k = 0; k < p->nctrl; k++) {
        const pcrt_ctrl &c = p->ctrls[k];
        if (c.kind == ctrl_kind::button && c.visible && !c.dimmed) {
            *panel = top;
            *control = c.id;
            *key = c.key;
            return true;
        }
    }
    return false;
}

void sleep_real(double s)
{
    if (s > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Runs the pop-up command, if any, and waits for it (at most POPUP_COMMAND_MAX).
void run_popup_command()
{
    if (popup_command.empty())
        return;
    std::vector<char *> argv;
    for (std::string &w : popup_command)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    out(("\n[popup-run] " + popup_command[0] + "\n").c_str());
    pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        if (start_dir[0] && chdir(start_dir) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    for (double t = 0; t < POPUP_COMMAND_MAX; t += 0.01) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        sleep_real(0.01);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    out("\n[popup-run] ended after its time\n");
}

int batch_start()
{
    closed = false;
    if (!getcwd(start_dir, sizeof start_dir))
        start_dir[0] = 0;
    return 0;
}

void batch_draw() {}

bool batch_next_event(double wait, pcrt_event *ev)
{
    int panel, control;
    char key;
    if (popup_button(&panel, &control, &key, false)) {
        run_popup_command();
        ev->kind = key ? pcrt_event::press : pcrt_event::close;
        ev->key = key;
        return true;
    }
    {
        std::lock_guard<std::mutex> g(batch_lock);
        if (!presses.empty()) {
            ev->kind = pcrt_event::press;
            ev->key = presses.front();
            presses.pop_front();
            return true;
        }
    }
    if (pcrt_pool_busy()) {
        sleep_real(wait);
        return false;
    }
    ev->kind = closed ? pcrt_event::end : pcrt_event::close;
    closed = true;
    return true;
}

void batch_message(const char *title, const char *text)
{
    std::string s = std::string("\n[") + title + "] " + text + "\n";
    out(s.c_str());
}

int batch_question(const char *title, const char *text, const char *const buttons[3], int enter,
                   int)
{
    int n = enter > 0 ? enter : 1;
    {
        std::lock_guard<std::mutex> g(batch_lock);
        if (!answers.empty()) {
            n = answers.front();
            answers.pop_front();
        }
    }
    if (n > 3 || !buttons[n - 1])
        n = 1;
    std::string s = std::string("\n[") + title + "] " + text + " -> " +
                    (buttons[n - 1] ? buttons[n - 1] : "") + "\n";
    out(s.c_str());
    return n;
}

// A pop-up waiting for its button: its first button is pressed. The pop-up may still be on its
// way from another thread; without one after 10 s, no control is named (panel and control 0).
void batch_popup_event(int *panel, int *control)
{
    char key;
    for (int i = 0; i < 1000; i++) {
        if (popup_button(panel, control, &key, true)) {
            run_popup_command();
            return;
        }
        sleep_real(0.01);
    }
    *panel = *control = 0;
}

void batch_textbox_append(int, int, const char *text)
{
    out(text);
}
}  // namespace

void pcrt_batch_press(const char *keys)
{
    std::lock_guard<std::mutex> g(batch_lock);
    for (const char *k = keys; *k; k++)
        if (*k != ',')
            presses.push_back(*k);
}

void pcrt_batch_answer(int button)
{
    std::lock_guard<std::mutex> g(batch_lock);
    answers.push_back(button);
}

void pcrt_batch_popup_word(const char *word)
{
    std::lock_guard<std::mutex> g(batch_lock);
    popup_command.push_back(word);
}

const pcrt_frontend pcrt_fe_batch = [] {
    pcrt_frontend f{};
    f.start = batch_start;
    f.draw = batch_draw;
    f.next_event = batch_next_event;
    f.message = batch_message;
    f.question = batch_question;
    f.popup_event = batch_popup_event;
    f.textbox_append = batch_textbox_append;
    return f;
}();
