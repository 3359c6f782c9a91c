// sim.h - korvex-sim: the instrument's outside world.
//
// korvex-sim owns the state folder, the console's serial port (a pseudo-terminal) and the
// control socket, and plays the first-stage loader: at each power-on and restart it chooses
// korvex-app or korvex-boot and runs it as a child process until the image ends with a reason
// (board_link.h). Everything runs on one thread around one poll loop (sim_main.cpp); the files
// below each keep one concern and are a library so that the tests reach them directly.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <cstdint>

constexpr size_t SIM_PATH_MAX = 4096;   // as the host's PATH_MAX
constexpr size_t SIM_LINE_MAX = 256;   // longest control line, without its newline
constexpr size_t SIM_WHY_MAX = 160;    // what made the loader's choice
constexpr size_t SIM_NOTE_MAX = SIM_PATH_MAX + SIM_WHY_MAX + 128;
constexpr const char *SIM_DATA_IMAGE = "korvex-data.ufs";   // the data image, beside korvex-sim
constexpr const char *SIM_ETC_IMAGE = "korvex-etc.ufs";     // the factory's /etc, beside it too
// The same /etc holding "/etc/.no_mdbfsd", for --console shell: korvex-app's console then stays
// the shell instead of becoming the PC link.
constexpr const char *SIM_ETC_SHELL_IMAGE = "korvex-etc-shell.ufs";
constexpr const char *SIM_MEM_IMAGE = "korvex-mem.ufs";     // the factory's results memory, too

// ---- messages (sim_log.cpp): "korvex-sim: " and the text; sim_say to stdout, sim_warn to
// stderr. Both flush at once, so a reader on a pipe sees each line as it happens.
void sim_say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void sim_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- the state folder (sim_state.cpp)

// Makes DIR when it is missing (not its parents), takes the folder's lock so that no second
// simulator runs on it, and stores its absolute path in abs (SIM_PATH_MAX bytes). Returns the
// lock's descriptor (kept for the run) or a negative errno, after telling the user why.
int sim_state_open(const char *dir, char *abs);
// Every state file present at its size: missing files created blank, short ones extended with
// a blank part (each repair told on stderr). Returns 0, or a negative errno when a file cannot
// be made whole (a folder in a file's place, no permission); then nothing may use the state.
int sim_state_repair(const char *abs);
// Reads or writes len bytes at offset of one state file. 0, or a negative errno (a short read
// is -EIO: the repaired files are never short).
int sim_state_read(const char *abs, const char *name, uint64_t offset, void *buf, size_t len);
int sim_state_write(const char *abs, const char *name, uint64_t offset, const void *buf,
                    size_t len);
// Whether the folder holds a file of that name (before the repair: whether a part is new).
bool sim_state_has(const char *abs, const char *name);
// Whether kind names a kind of card: "sdhc", "sdsc", "sdv1", "mmc", or "none" (an empty slot).
bool sim_card_kind_is_known(const char *kind);
// Puts that kind of card into the slot from now on (card.type, which the card model reads at
// every power-on). 0 or a negative errno (told to the user).
int sim_state_set_card(const char *abs, const char *kind);
// Builds abs/name into out (SIM_PATH_MAX bytes); false when it does not fit.
bool sim_state_path(const char *abs, const char *name, char *out);

// ---- the console serial port (sim_console.cpp)

struct sim_console {
    int master;        // handed to every image; kept open while the cable is in
    int slave;         // held open by korvex-sim in raw mode (see sim_console.cpp)
    char pty[64];      // the slave's path, /dev/pts/N
};

// Opens the pseudo-terminal and points abs/console at its slave. 0 or a negative errno.
int sim_console_open(sim_console *c, const char *abs);
// Drops what the user sent while no image was listening (a UART starts with an empty FIFO).
void sim_console_flush_input(const sim_console *c);
// Removes the link and closes both sides (master -1 after it: no console, the cable pulled).
void sim_console_close(sim_console *c, const char *abs);

// ---- control lines (sim_command.cpp)

enum class sim_cmd_kind {
    power_on,       // "power on"
    power_on_boot,  // "power on boot": the boot-mode keys held at power-on
    power_off,      // "power off": the supply switched off; the image may save and end
    power_cut,      // "power cut": the supply vanishes, the image ends at once
    cable_pull,     // "cable pull": the console's USB cable is pulled out
    cable_plug,     // "cable plug": and plugged in again
    status,         // "status"
    switch_turn,    // "switch N": the running image's; korvex-sim's own while none runs
    battery,        // "battery PERCENT": the same
    supply,         // "supply on|off": the same
    forward,        // a command for the running image
    bad,            // not a command: error holds the answer's text
};

struct sim_cmd {
    sim_cmd_kind kind;
    const char *error;   // kind bad: what is wrong with the line
    char text[SIM_LINE_MAX + 1];  // kinds forward, switch_turn, battery and supply: the line
                                  // as the image gets it (trimmed)
    int position;        // kind switch_turn: 1 to SWITCH_POSITIONS, or 0 when the line names none
    int value;           // kind battery: the percentage, 0 to 100; kind supply: 1 on, 0 off;
                         // -1 when the line names none
};

// Parses one control line (without its newline; a trailing carriage return is allowed).
// Words are separated by spaces; the words "power", "cable" and "status" belong to korvex-sim,
// "switch", "battery" and "supply" to korvex-sim while no image runs, any other first word to
// the image. A line that is empty, too long or holds bytes other than printable
// ASCII is bad, as is a korvex-sim word used wrongly.
sim_cmd sim_command_parse(const char *line, size_t len);

// ---- the first-stage loader's choice (sim_loader.cpp)

enum class sim_image { app, boot };
constexpr int SIM_IMAGE_COUNT = 2;

constexpr uint64_t PROD_FLAG_OFFSET = 0x7FC0;   // prod_flag_word in the EEPROM, u32 little-endian
constexpr uint32_t PROD_FLAG_BOOT = 0xABCDEF01;

struct sim_choice {
    sim_image image;
    bool mailbox_taken;      // the mailbox held a marker: the loader clears it
    char why[SIM_WHY_MAX];   // for the user: what decided
};

// The choice from its inputs: the boot-mode keys win, then a boot mailbox naming an image's
// flash partition, then prod_flag_word (0xABCDEF01: korvex-boot; anything else: korvex-app).
sim_choice sim_loader_choose(uint32_t prod_flag, uint32_t marker, uint32_t boot_value,
                             bool boot_key);
// Reads prod_flag_word and the mailbox from the state folder, chooses, and clears a taken
// mailbox. 0 or a negative errno (the state files could not be read).
int sim_loader_run(const char *abs, bool boot_key, sim_choice *out);
// The same choice without taking the mailbox: what the loader would start now.
int sim_loader_read(const char *abs, bool boot_key, sim_choice *out);
const char *sim_image_name(sim_image image);   // "korvex-app", "korvex-boot"

// ---- the flash chips (sim_flash.cpp)

// The factory programming of new chips (chip0: flash0.bin was just made, chip1: flash1.bin):
// korvex-boot into /dev/hd/hdb and korvex-app into /dev/hd/hdc, each as the loadable bytes of
// its program file sealed with its boot_trailer, and the data image into /dev/hd/hdd. What
// cannot be programmed (no file, too large) is told and left erased.
struct sim_world;
void sim_factory_program(const sim_world *w, bool chip0, bool chip1);
// Whether the image's partition holds a sealed image whose CRC matches: 0, or -1 with the
// reason in why (SIM_WHY_MAX bytes).
int sim_flash_check(const char *abs, sim_image image, char *why);
// For a partition without a sealed image: whether it holds the ELF program file the updater
// wrote (header whole, every loadable segment and the section headers inside the partition);
// then the file is copied out into the state folder (hdb.elf, hdc.elf) and its path put in
// path (SIM_PATH_MAX bytes). 0; -1 with the reason in why (SIM_WHY_MAX bytes) for a damaged or
// truncated program; -2 when the partition holds no ELF program at all.
int sim_flash_elf(const char *abs, sim_image image, char *path, char *why);

// ---- the EEPROM (sim_eeprom.cpp)

// The factory's /etc on a new EEPROM (eeprom.bin was just made): the volume the etc image
// holds (a ufs volume made by mkufs with the geometry the firmware's own EEPROM format uses),
// written from byte 0; the rest stays blank. What cannot be written (no file, too large) is
// told and the EEPROM left blank: the firmware then finds no volume on /etc.
void sim_factory_eeprom(const sim_world *w);

// ---- the card (sim_card.cpp)

// The factory's results memory on a new card (card.img was just made): the empty volume the
// mem image holds (a ufsx volume made by mkufs with the tree mode's parameters) written into
// bank 0, and the card's bank record naming bank 0. No mem image path (--mem none) leaves the
// card blank; so does an empty slot. What cannot be written is told and the card left blank.
void sim_factory_card(const sim_world *w);

// ---- one run of an image (sim_image.cpp)

enum class sim_end {
    power_off,  // the image switched the supply off
    standby,    // the same, the standby state kept
    restart,    // the processor restarted (mailbox kept)
    watchdog,   // the watchdog reset the processor
    power_cut,  // the supply vanished
    crash,      // anything else: an unknown exit code or a signal
};

struct sim_run {
    pid_t pid;   // 0: no image running
    int link;    // korvex-sim's end of the control socket pair (non-blocking)
};

// Starts path (through runner when runner is not empty) as
//     path --state ABS [--console-fd N] --control-fd M [--panel-fd P] [--boot-key] [--hold]
// in its own process group, ended by the kernel should korvex-sim die (console_fd -1: no
// --console-fd, the cable is pulled; panel_fd -1: no --panel-fd). Returns 0, or a negative errno with the reason in err (SIM_NOTE_MAX bytes) when
// the program could not be started. A run started with `hold` waits for sim_image_go.
int sim_image_start(const char *runner, const char *path, const char *abs, int console_fd,
                    int panel_fd, bool boot_key, bool hold, sim_run *run, char *err);
// Lets a held run go (board_link.h, --hold). 0, or a negative errno: the run is gone.
int sim_image_go(const sim_run *run, bool boot_key);
// How an image ended, from its wait status; detail (SIM_NOTE_MAX bytes) says it in words.
sim_end sim_image_end_reason(int wait_status, char *detail);
// Ends a running image: SIGTERM, up to grace_ms for it to end, then SIGKILL (grace_ms 0: at
// once). Returns its wait status once it has ended. The link stays open: answers the image
// sent before it ended may still be read from it.
int sim_image_stop(const sim_run *run, int grace_ms);
// Whether an image file is there to be run.
bool sim_image_is_installed(const char *path);

// ---- the control socket (sim_control.cpp)

// Binds and listens on abs/control (a stale socket of an earlier run is replaced; the folder's
// lock says no other simulator uses it). Returns the listening descriptor or a negative errno.
int sim_control_listen(const char *abs);

// ---- the whole simulator (sim_power.cpp, sim_control.cpp, sim_main.cpp)

constexpr int SIM_CLIENT_MAX = 16;
constexpr size_t SIM_ANSWER_MAX = SIM_LINE_MAX + SIM_NOTE_MAX;

// One connection to the control socket.
struct sim_client {
    int fd;          // -1: closed (the slot stays taken while an answer is still due to it)
    bool waiting;    // a forwarded line awaits the image's answer; later lines wait behind it
    bool skipping;   // dropping the rest of a line that was too long
    size_t len;
    char in[SIM_LINE_MAX + 2];
};

// Which file a path named, and how it was then: a rebuilt program is another.
struct sim_file_id {
    dev_t dev;
    ino_t ino;
    off_t size;
    int64_t mtime_ns;
};

struct sim_world {
    // Set up by sim_main.cpp, fixed for the run.
    char abs[SIM_PATH_MAX];
    char runner[SIM_PATH_MAX];
    char images[SIM_IMAGE_COUNT][SIM_PATH_MAX];   // indexed by sim_image
    char data[SIM_PATH_MAX];    // the data image the factory programs into /dev/hd/hdd
    char etc[SIM_PATH_MAX];     // the /etc volume the factory writes into a new EEPROM
    char mem[SIM_PATH_MAX];     // the results memory the factory writes on a new card; "": none
    sim_console console;
    bool cable_out;   // "cable pull": no console pseudo-terminal until "cable plug"
    int panel_fd;   // the shared panel picture handed to every image; -1: no panel page
    int grace_ms;   // how long "power off" lets an image end on its own
    // Power and the image (sim_power.cpp).
    bool on;
    sim_image image;            // valid while run.pid != 0
    sim_run run;
    char why[SIM_WHY_MAX];      // what chose the running image
    char note[SIM_NOTE_MAX];    // while off: how it came to be off
    // While off, the run the loader would start next, started ahead and held (sim_ready.cpp).
    sim_run ready;              // pid 0: none
    char ready_path[SIM_PATH_MAX];
    sim_file_id ready_file;     // the program file as it was when the run started
    bool ready_tried;           // a start ahead was tried since the instrument went off
    // The control socket (sim_control.cpp).
    int listen_fd;
    sim_client clients[SIM_CLIENT_MAX];
    int queue[SIM_CLIENT_MAX];  // client slots awaiting the image's answers, oldest first
    int queue_len;
    bool link_eof;              // the image closed its end: nothing more to read
    bool link_skipping;         // dropping the rest of an answer that was too long
    size_t link_len;
    char link_in[SIM_LINE_MAX + 2];
};

// Power (sim_power.cpp). Each writes the control answer (no newline) into answer
// (SIM_ANSWER_MAX bytes): "ok ..." or "error: ...".
void sim_power_init(sim_world *w);
void sim_power_on(sim_world *w, bool boot_key, char *answer);
void sim_power_off(sim_world *w, bool cut, char *answer);
void sim_power_status(const sim_world *w, char *answer);
// While the instrument is off and no run is held: starts the run the loader would choose at
// the next "power on" (without boot-mode keys), held before it touches anything, so that the
// emulator's start is behind the user's "power on" (once per time off; nothing when it fails).
void sim_ready_prepare(sim_world *w);
// At "power on", once the loader has checked path: lets the held run go when it runs path as
// it is now, with the console it was given; true when it does (then it is w->run). Otherwise
// ends the held run and returns false.
bool sim_ready_take(sim_world *w, const char *path, bool boot_key);
// Ends the held run (a pulled or plugged cable, korvex-sim's end); while off the next round of
// the loop starts one that fits.
void sim_ready_drop(sim_world *w);
// Collects an image that ended by itself and acts on its reason: a restart or watchdog reset
// starts the loader's choice again; power-off and standby wait for "power on"; a crash is
// reported and waits for "power on" as well.
void sim_power_reap(sim_world *w);

// The rotary switch while no image runs (sim_switch.cpp): it is a mechanical part, so it turns
// while the instrument is off, and its position stays in the state folder's switch.bin for the
// next power-on. Turning it away from OFF drives the board's wake-up input as the switch does:
// the instrument starts as at "power on". Returns false, answering nothing, while an image runs
// (the line is then the image's); otherwise answers into answer (SIM_ANSWER_MAX bytes): "ok",
// the power-on's answer when it woke the instrument, or "error: ...".
bool sim_switch_turn(sim_world *w, const sim_cmd &cmd, char *answer);
// The switch's position kept in the state folder abs (1 to SWITCH_POSITIONS): a new
// instrument's where the file holds none; 0 when the file cannot be read.
int sim_switch_kept(const char *abs);

// The battery and the supply while no image runs (sim_battery.cpp): they are the board's, so
// they change while the instrument is off too, in the state folder's battery.bin, and the next
// power-on runs on them. Each returns false, answering nothing, while an image runs (the line
// is then the image's); otherwise answers into answer (SIM_ANSWER_MAX bytes) as the image
// would: "ok" or "error: ...".
bool sim_battery_set(sim_world *w, const sim_cmd &cmd, char *answer);
bool sim_supply_set(sim_world *w, const sim_cmd &cmd, char *answer);

// The console's cable (sim_cable.cpp). A pull removes the pseudo-terminal (the PC side sees a
// hang-up, the link in the state folder goes) and has the running image let go of its master;
// a plug makes a new one under the same link and hands its master to the running image. Each
// answers into answer (SIM_ANSWER_MAX bytes) and returns true, or returns false when the
// running image gives the answer (the line then goes to it, with the master on a plug).
bool sim_cable_pull(sim_world *w, char *answer);
bool sim_cable_plug(sim_world *w, char *answer);

// Control connections (sim_control.cpp).
void sim_control_init(sim_world *w, int listen_fd);
void sim_control_accept(sim_world *w);
void sim_control_client_input(sim_world *w, int slot);   // the client's descriptor is readable
void sim_control_link_input(sim_world *w);               // the image's link is readable
// Acts on the complete lines of every client that is not waiting for the image. The only place
// where lines are acted on, called from the poll loop, so that a command never runs inside
// another's handling.
void sim_control_run_lines(sim_world *w);
// The image has ended: its last answers are delivered, and every line still waiting for one
// gets an error line. Called with run.link still open.
void sim_control_image_gone(sim_world *w);
void sim_control_close(sim_world *w);
