// sim_panel.h - korvex-sim's panel page: the instrument's face on a local web page.
//
// A small HTTP server on the loopback address (sim_panel_http.cpp) serves one static page
// (sim_panel_page.html, built into the program), the LCD as PNG pictures and the state the page
// shows, and takes the page's controls. The page's hands are control lines: the server passes
// them, after checking they name a control of the page, to korvex-sim's own control socket
// through a connection of its own (sim_panel_link.cpp), so they meet the same parser and the
// same image as a user's lines, in the same order. The picture comes from the running image:
// while a page watches, a pump thread asks it with the control command "frame" twenty times a
// second (five while nothing changes) to bring the shared panel picture (board_link.h) up to
// date, and publishes a new view whenever the picture or the state changes
// (sim_panel_view.cpp).
//
// The panel holds two of the control socket's SIM_CLIENT_MAX connections: one for the pump,
// one for the page's controls.
//
// Threads: the server's own (its listener and a bounded pool of workers) and the pump; none of
// them touches korvex-sim's world, which stays the poll loop's: they only talk to it through
// the control socket. Every thread of the panel runs with the signals blocked, so the loop's
// handlers see them all.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr int SIM_PANEL_PORT = 3240;    // the page's port unless --panel names another
constexpr int SIM_PANEL_OFF = -1;       // --panel off
constexpr int SIM_PANEL_FPS = 20;       // pictures asked of the image per second, at most
constexpr int SIM_PANEL_IDLE_FPS = 5;   // the same while the view has stayed unchanged

// --panel's value: "off" (SIM_PANEL_OFF) or a port number, 0 asking the system for a free
// one. false for anything else: the page is served on the loopback address only, so the option
// takes no address.
bool sim_panel_port_parse(const char *text, int *port);

// Starts the page for the simulator whose state folder is abs: the shared picture, the pump
// and the server on 127.0.0.1:port. Returns the port it serves on, with the shared picture's
// descriptor (for every image, kept for the run) in *share_fd; or a negative errno, told to the
// user, with nothing left running.
int sim_panel_start(const char *abs, int port, int *share_fd);
// Stops the server and the pump; call while the control socket still answers, or after it has
// closed (a command that waits is cut short).
void sim_panel_stop();

// ---- between the panel's files

// The connection to the control socket (sim_panel_link.cpp). Each ask sends one line and
// returns its answer line; asks on one link take turns. An answer of the link's own, "error:
// ...", when the socket cannot be reached or does not answer within PANEL_ASK_MS.
struct panel_link;
constexpr int PANEL_ASK_MS = 30000;
panel_link *panel_link_open(const char *abs);   // nullptr when no pipe can be made
std::string panel_link_ask(panel_link *l, const std::string &line);
void panel_link_shut(panel_link *l);   // every ask now and later ends at once
void panel_link_close(panel_link *l);

// What the page shows (sim_panel_view.cpp).
struct panel_view {
    uint32_t seq = 0;       // grows with every change of anything below
    uint32_t frame = 0;     // grows with every new picture
    bool on = false;        // an image runs
    std::string status;     // korvex-sim's answer to "status", without its "ok "
    int position = 0;       // the rotary switch, 1 to 18 (while off: as kept); 0 unknown
    int supply = -1;        // the external supply: 1 on, 0 off, -1 unknown
    int battery = -1;       // percent; -1 unknown
    std::string note;       // why the running image gives no picture, else empty
};

int panel_view_open(const char *abs, int *share_fd);   // 0 or a negative errno
void panel_view_close();
// Wakes every wait and stops the pump; the view stays readable.
void panel_view_stop();
// The view now, fresh from the image.
panel_view panel_view_now();
// Waits until the view's seq is no longer after, at most wait_ms: 1 with the view in out, 0
// when nothing changed, -EBUSY when too many pages wait already, -ESHUTDOWN when stopping,
// -ECONNRESET as soon as gone() says the page waiting has gone (asked every PANEL_GONE_MS), so
// that its place is free for another page.
int panel_view_wait(uint32_t after, int wait_ms, const std::function<bool()> &gone,
                    panel_view *out);
// The picture of the newest view as a PNG file's bytes, and its frame number.
std::shared_ptr<const std::string> panel_view_png(uint32_t *frame);
// Runs a control line of the page through the command link: the answer line.
std::string panel_view_command(const std::string &line);

constexpr int PANEL_VIEWER_MAX = 4;      // pages that may wait for a change at once
constexpr int PANEL_WAIT_MS = 20000;     // longest wait for a change
constexpr int PANEL_GONE_MS = 50;        // how often a waiting page's connection is looked at
