// pcrt_fe_term.cpp - the interactive terminal front end.
//
// The displayed panels are drawn as text on a character grid, at the places the panel resource
// gives: buttons as [key] label, radio buttons and indicators as (*) label, the gauge as a bar,
// text boxes as their last lines, pop-ups below the panel. Keys press the control that carries
// them; ctrl-c closes the top pop-up or the main panel. Message pop-ups and questions are drawn
// as a box under the panels and wait for their keys.
//
// Keys are read by one thread at a time (input_lock): the event loop only polls when no
// pop-up of the other thread is waiting for its answer.
#include "pcrt_ui.h"
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Draws the displayed panels, pop-ups and any message box as one full-screen text frame, and turns
// raw keystrokes into press or close events for the shared event loop. term_start switches the
// terminal to raw mode and the alternate screen, and registers term_restore to undo both at exit.
// term_draw copies what it needs from the panel tables and the dialog under pcrt_ui_lock, builds a
// grid of one-character cells, then writes the frame under out_lock. input_lock lets only one
// thread read keys: the message, question and pop-up loops hold it while they wait, and
// term_next_event backs off when it cannot take it.
termios saved_tty;
std::mutex input_lock;
std::mutex out_lock;
// The box of the current message or question; while on is set, term_draw adds it under the panels,
// with keys as the button line below its text.
struct dialog {
    bool on = false;
    std::string title, text, keys;
} dlg;   // guarded by pcrt_ui_lock

// Ctrl-c arrives as byte 3 only because term_start clears ISIG; 27 also starts the escape
// sequences that read_key drops.
constexpr int KEY_CTRL_C = 3, KEY_ESC = 27;

// A row is printed by joining its cells, so a cell may hold a multi-byte UTF-8 character and
// attached color codes and still fill one column.
typedef std::vector<std::vector<std::string>> grid;   // rows of cells (one character each)

void grid_put(grid &g, int row, int col, const std::string &s, int maxw, const char *color)
{
    if (row < 0 || row >= (int)g.size())
        return;
    std::vector<std::string> &r = g[row];
    int c = col, first = col;
    for (size_t i = 0; i < s.size() && c < (int)r.size() && c - col < maxw;) {
        unsigned char b = (unsigned char)s[i];
        // The lead byte gives the sequence length: below 0x80 one byte, 0xC3 two, 0xE2 three, 0xF0
        // and above four; tabs and carriage returns take no cell.
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b == '\r' || b == '\t') {
            i++;
            continue;
        }
        r[c++] = s.substr(i, len);
        i += len;
    }
    // The color code goes before the first written cell and the reset after the last, so every
    // cell still stands for one column.
    if (color && c > first) {
        r[first] = color + r[first];
        r[c - 1] += "\x1b[0m";
    }
}

// Splits at newlines and wraps every width characters; UTF-8 continuation bytes (10xxxxxx) do not
// count, and carriage returns are dropped. The result has at least one line: with width 3, "abcde"
// gives "abc" and "de", and "ab\n" gives "ab" and an empty line.
std::vector<std::string> split_lines(const std::string &s, int width)
{
    std::vector<std::string> out(1);
    int w = 0;
    for (size_t i = 0; i < s.size(); i++) {
        char ch = s[i];
        if (ch == '\r')
            continue;
        if (ch == '\n' || w >= width) {
            out.emplace_back();
            w = 0;
            if (ch == '\n')
                continue;
        }
        out.back() += ch;
        if (((unsigned char)ch & 0xC0) != 0x80)
            w++;
    }
    return out;
}

const char *color_of(int rgb)
{
    // Only red and green have a terminal color; any other value is drawn uncolored.
    if (rgb == VAL_RED)
        return "\x1b[31m";
    if (rgb == VAL_GREEN)
        return "\x1b[32m";
    return nullptr;
}

void draw_ctrl(grid &g, int row0, const pcrt_ctrl &c)
{
    // Rows are relative to the panel's first row; a control without label shows its tooltip, and
    // one without key shows a blank between the brackets.
    int r = row0 + c.row;
    std::string key = c.key ? std::string(1, c.key) : std::string(" ");
    std::string label = c.label.empty() ? c.tooltip : c.label;
    switch (c.kind) {
    case ctrl_kind::button:
    case ctrl_kind::toggle:
        grid_put(g, r, c.col, "[" + (c.dimmed ? std::string("-") : key) + "] " + label, c.width,
                 nullptr);
        break;
    case ctrl_kind::radio:
        grid_put(g, r, c.col, std::string(c.value ? "(*) " : "( ) ") + label + " [" + key + "]",
                 c.width, nullptr);
        break;
    case ctrl_kind::led:
        grid_put(g, r, c.col, std::string(c.dimmed ? " -  " : c.value ? "(*) " : "( ) ") + label,
                 c.width, nullptr);
        break;
    case ctrl_kind::gauge: {
        // Ten cells are left for the brackets and label, with a bar of at least 2. Width 30 and
        // value 45 give a bar of 20 and fill (int)(9 + 0.5) = 9: nine '#' and eleven '.'.
        int bar = c.width > 12 ? c.width - 10 : 2;
        double v = c.value < 0 ? 0 : c.value > 100 ? 100 : c.value;
        int fill = (int)(v * bar / 100.0 + 0.5);
        std::string s = "[" + std::string(fill, '#') + std::string(bar - fill, '.') + "] ";
        grid_put(g, r, c.col, s + label, c.width, color_of(c.fill_color));
        break;
    }
    case ctrl_kind::text: {
        // A label (the image groups' names) comes first, the text after it.
        int lw = 0;
        if (!c.label.empty()) {
            grid_put(g, r, c.col, c.label, c.width, nullptr);
            // The text starts after the label's first wrapped line, counted in bytes, plus one
            // space.
            lw = (int)split_lines(c.label, c.width)[0].size() + 1;
        }
        std::vector<std::string> lines = split_lines(c.text, c.width - lw);
        for (int i = 0; i < (int)lines.size() && i < c.height; i++)
            grid_put(g, r + i, c.col + lw, lines[i], c.width - lw, color_of(c.text_color));
        break;
    }
    case ctrl_kind::textbox: {
        grid_put(g, r, c.col, "-- " + label + " " + std::string(c.width, '-'), c.width, nullptr);
        std::vector<std::string> lines = split_lines(c.text, c.width);
        int h = c.height - 1, from = (int)lines.size() > h ? (int)lines.size() - h : 0;
        for (int i = from; i < (int)lines.size(); i++)
            grid_put(g, r + 1 + i - from, c.col, lines[i], c.width, nullptr);
        break;
    }
    case ctrl_kind::picture:
    case ctrl_kind::timer:
        break;
    }
}

// Draws one panel below `row`; returns the row after it.
int draw_panel(grid &g, int row, const pcrt_panel &p)
{
    int cols = g.empty() ? 0 : (int)g[0].size();
    grid_put(g, row, 0, "== " + p.title + " " + std::string(cols, '='), cols, nullptr);
    for (int i = 0; i < p.nctrl; i++)
        if (p.ctrls[i].visible)
            draw_ctrl(g, row + 1, p.ctrls[i]);
    // The next panel starts after the panel's resource height, whatever its controls drew.
    return row + 1 + p.rows;
}

void term_draw()
{
    // Cursor-home and clear-screen come first so each frame replaces the last.
    std::string frame = "\x1b[H\x1b[2J";
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        // Each displayed panel adds its rows plus its title rule, and the width is the widest
        // panel, at least 40; the dialog adds its text lines plus four, and the extra grid row
        // holds the ctrl-c hint.
        int rows = 1, cols = 40;
        for (const pcrt_panel &p : pcrt_panels) {
            if (p.used && p.displayed) {
                rows += p.rows + 1;
                cols = p.cols > cols ? p.cols : cols;
            }
        }
        std::vector<std::string> dl;
        if (dlg.on) {
            dl = split_lines(dlg.text, cols - 4);
            rows += (int)dl.size() + 4;
        }
        grid gr(rows + 1, std::vector<std::string>(cols, " "));
        int row = 0;
        // Pass 0 draws ordinary panels in table order; pass 1 repeatedly picks the smallest
        // popup_order above the last one drawn, so pop-ups with orders 2 and 1 are drawn 1 then 2,
        // and the search ends when none is left.
        for (int pass = 0; pass < 2; pass++) {   // ordinary panels, then pop-ups by order
            for (int order = 0, done = 0; !done;) {
                done = 1;
                const pcrt_panel *next = nullptr;
                for (const pcrt_panel &p : pcrt_panels) {
                    if (!p.used || !p.displayed || (pass == 0) != (p.popup_order == 0))
                        continue;
                    if (pass == 0 || (p.popup_order > order &&
                                      (!next || p.popup_order < next->popup_order)))
                        next = &p;
                    if (pass == 0)
                        row = draw_panel(gr, row, p);
                }
                if (pass == 1 && next) {
                    row = draw_panel(gr, row, *next);
                    order = next->popup_order;
                    done = 0;
                }
            }
        }
        if (dlg.on) {
            grid_put(gr, row++, 0, "+-- " + dlg.title + " " + std::string(cols, '-'), cols,
                     nullptr);
            for (const std::string &l : dl)
                grid_put(gr, row++, 0, "| " + l, cols, nullptr);
            grid_put(gr, row++, 0, "| " + dlg.keys, cols, nullptr);
        }
        grid_put(gr, row, 0, "ctrl-c: close", cols, nullptr);
        for (const auto &r : gr) {
            for (const std::string &cell : r)
                frame += cell;
            frame += "\r\n";
        }
    }
    // The frame is written after pcrt_ui_lock is released, so output to the terminal does not hold
    // the panel tables.
    std::lock_guard<std::mutex> g(out_lock);
    fputs(frame.c_str(), stdout);
    fflush(stdout);
}

// One key within `wait` real seconds, or 0. Escape sequences (arrows...) are dropped.
int read_key(double wait)
{
    pollfd p{0, POLLIN, 0};
    // The wait becomes whole milliseconds; a time-out, a poll error or a failed read all give 0,
    // the same as no key.
    if (poll(&p, 1, (int)(wait * 1000)) <= 0)
        return 0;
    unsigned char ch;
    if (read(0, &ch, 1) != 1)
        return 0;
    if (ch != KEY_ESC)
        return ch;
    // A lone Escape is reported when nothing follows within 30 ms; otherwise up to 16 following
    // bytes are read and thrown away and 0 is returned.
    pollfd q{0, POLLIN, 0};
    if (poll(&q, 1, 30) <= 0)
        return KEY_ESC;
    unsigned char seq[16];
    if (read(0, seq, sizeof seq) < 0)
        return 0;
    return 0;
}

// Undoes term_start: the saved terminal settings come back, the cursor is shown and the alternate
// screen is left.
void term_restore()
{
    tcsetattr(0, TCSANOW, &saved_tty);
    fputs("\x1b[?25h\x1b[?1049l", stdout);
    fflush(stdout);
}

int term_start()
{
    if (!isatty(0) || !isatty(1)) {
        fprintf(stderr, "the interactive front end needs a terminal; use --batch\n");
        return -1;
    }
    if (tcgetattr(0, &saved_tty) < 0)
        return -1;
    termios t = saved_tty;
    // Without ICANON, ECHO and ISIG, keys come unechoed, one byte per read (VMIN 1, VTIME 0), and
    // ctrl-c is a byte instead of a signal.
    t.c_lflag &= ~(ICANON | ECHO | ISIG);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &t) < 0)
        return -1;
    // Registered only after raw mode was set, so the restore runs at any normal exit.
    atexit(term_restore);
    fputs("\x1b[?1049h\x1b[?25l", stdout);
    return 0;
}

bool term_next_event(double wait, pcrt_event *ev)
{
    // While another thread's message, question or pop-up loop holds input_lock, the event loop
    // sleeps for wait and reports no event, leaving the keys to that loop.
    std::unique_lock<std::mutex> in(input_lock, std::try_to_lock);
    if (!in.owns_lock()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        return false;
    }
    int k = read_key(wait);
    if (k == 0)
        return false;
    ev->kind = k == KEY_CTRL_C ? pcrt_event::close : pcrt_event::press;
    ev->key = (char)k;
    return true;
}

void dialog_show(const char *title, const char *text, const std::string &keys)
{
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        dlg.on = true;
        dlg.title = title;
        dlg.text = text;
        dlg.keys = keys;
    }
    term_draw();
}

void dialog_hide()
{
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        dlg.on = false;
    }
    term_draw();
}

void term_message(const char *title, const char *text)
{
    // input_lock is held for the whole wait; only Enter (CR or LF), Escape or ctrl-c end it, other
    // keys are ignored.
    std::lock_guard<std::mutex> in(input_lock);
    dialog_show(title, text, "[Enter] OK");
    for (;;) {
        int k = read_key(0.2);
        if (k == '\r' || k == '\n' || k == KEY_ESC || k == KEY_CTRL_C)
            break;
    }
    dialog_hide();
}

int term_question(const char *, const char *text, const char *const buttons[3], int enter,
                  int escape)
{
    // Only the buttons given are listed, with Enter and Escape marked: enter 1 gives "[1/Enter]
    // Yes   [2] No   ".
    std::string keys;
    for (int i = 0; i < 3; i++) {
        if (!buttons[i])
            continue;
        keys += "[" + std::to_string(i + 1) + (enter == i + 1 ? "/Enter" : "") +
                (escape == i + 1 ? "/Esc" : "") + "] " + buttons[i] + "   ";
    }
    std::lock_guard<std::mutex> in(input_lock);
    dialog_show("?", text, keys);
    int n = 0;
    // Waits until a digit of an existing button, Enter when enter is set, or Escape when escape is
    // set; any other key is ignored.
    while (!n) {
        int k = read_key(0.2);
        if (k >= '1' && k <= '3' && buttons[k - '1'])
            n = k - '0';
        else if ((k == '\r' || k == '\n') && enter > 0)
            n = enter;
        else if (k == KEY_ESC && escape > 0)
            n = escape;
    }
    dialog_hide();
    return n;
}

void term_popup_event(int *panel, int *control)
{
    std::lock_guard<std::mutex> in(input_lock);
    for (;;) {
        // Polls every 50 ms and redraws when pcrt_ui_take_changed reports a change, so updates
        // from the other thread appear while waiting. A key names the first visible, undimmed
        // button of the top pop-up that carries it; there is no other way out of the loop.
        int k = read_key(0.05);
        if (pcrt_ui_take_changed())
            term_draw();
        if (!k)
            continue;
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        int top = pcrt_panel_top_popup();
        pcrt_panel *p = pcrt_panel_get(top);
        for (int i = 0; p && i < p->nctrl; i++) {
            const pcrt_ctrl &c = p->ctrls[i];
            if (c.kind == ctrl_kind::button && c.key == k && c.visible && !c.dimmed) {
                *panel = top;
                *control = c.id;
                return;
            }
        }
    }
}

// Text boxes are drawn from their control text by term_draw, so nothing is printed as text is
// appended.
void term_textbox_append(int, int, const char *) {}
}  // namespace

// The function table the shared event loop calls for the interactive front end; the members it
// does not set stay null.
const pcrt_frontend pcrt_fe_term = [] {
    pcrt_frontend f{};
    f.start = term_start;
    f.draw = term_draw;
    f.next_event = term_next_event;
    f.message = term_message;
    f.question = term_question;
    f.popup_event = term_popup_event;
    f.textbox_append = term_textbox_append;
    return f;
}();
