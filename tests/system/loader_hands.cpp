// loader_hands: what the user's hands do when korvex-loader asks to start the instrument in
// its boot mode: plug the USB cable in should it be out, switch the instrument off and on into
// the boot firmware (korvex-sim's control socket), then, once the console shell of that start
// shows its prompt, press Enter once on the line and let go of it, so that the updater, which
// reads the line next, finds a fresh prompt. The hands leave once that prompt is whole on the
// line, unread: an updater that opens the port afresh flushes a quiet line and asks again,
// where one that came in the middle of the answer would read the prompt's tail alone.
//     loader_hands STATE_FOLDER
// Exit status 0, or 1 when the instrument did not come up within the bound.
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include "sim_test_util.h"

// Waits until the line holds `bytes` bytes nobody has read yet; false at the bound.
static bool queued_on_line(int fd, size_t bytes)
{
    constexpr int POLL_MS = 10;
    for (int waited = 0; waited < SIM_WAIT_MS; waited += POLL_MS) {
        int queued = 0;
        if (ioctl(fd, TIOCINQ, &queued) == 0 && (size_t)queued >= bytes)
            return true;
        usleep(POLL_MS * 1000);
    }
    return false;
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s STATE_FOLDER\n", argv[0]);
        return 2;
    }
    std::string state = argv[1];
    {
        sim_control_conn ctl(state);
        ctl.ask("cable plug");   // "error: the cable is plugged in" when it was not pulled
        ctl.ask("power off");
    }
    // What the line still holds came before this start (a prompt that nobody read while the
    // updater's port was gone with a pulled cable): only the new start's prompt counts.
    sim_console_conn con(state);
    if (con.fd >= 0)
        tcflush(con.fd, TCIFLUSH);
    {
        sim_control_conn ctl(state);
        std::string a = ctl.ask("power on boot");
        if (a.compare(0, 2, "ok") != 0) {
            fprintf(stderr, "loader_hands: %s\n", a.c_str());
            return 1;
        }
    }
    if (con.fd < 0 || !con.wait_for("mireth shell") || !con.wait_for("mireth#") ||
        !con.wait_for("$ ")) {
        fprintf(stderr, "loader_hands: no prompt\n");
        return 1;
    }
    // The answer to Enter: the line break, then the prompt the shell showed last.
    std::string prompt = con.transcript.substr(con.transcript.rfind('\n') + 1);
    if (!con.type("\r") || !queued_on_line(con.fd, 2 + prompt.size())) {
        fprintf(stderr, "loader_hands: no answer to Enter\n");
        return 1;
    }
    return 0;
}
