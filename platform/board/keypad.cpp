// keypad.cpp - the keypad of 20 keys and the 18-position rotary switch, read through the
// board's keypad logic on the external bus (chip select NCS6 at 0x70000000).
//
// The logic latches the keys and the switch on each pulse of PB31 (at its falling edge):
// the byte at 0x70000000 is then the number of the pressed key (0 none, 1 to 20), the byte at
// 0x70000002 the switch position (1 to 18). While what the keys and the switch show differs
// from what was latched, it holds its interrupt output high; that output is IRQ2 on PB29,
// which reaches the interrupt controller while PB29 is given to peripheral B. So a change
// raises IRQ2 (rising edge) and the next latch lowers it. With several keys held the logic
// reports the last one pressed. Contacts do not bounce here; the driver's debounce still
// sees every change only after it has been stable.
//
// The switch keeps its position across power-offs, in the state folder's switch.bin; a new
// instrument's switch stands at the loop position, so a first start stays on.
//
// Keys are named by number, by their letter on the bus ("abecfdghijklmnopqrst" for keys 1
// to 20) or by their function on the instrument.
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include "board_internal.h"
#include "bus.h"
#include "outside.h"

constexpr int KEYPAD_LATCH_LINE = 31;  // PB31
constexpr int KEYPAD_IRQ_LINE = 29;    // PB29, IRQ2 on peripheral B
constexpr uint64_t NS_PER_MS = 1000000ull;

static const char KEY_LETTERS[] = "abecfdghijklmnopqrst";  // index = key number - 1

static const struct {
    const char *name;
    int key;
} s_key_names[] = {
    {"soft1", 1}, {"soft2", 2}, {"soft3", 3},  {"soft4", 4},    {"help", 5},
    {"test", 6},  {"up", 7},    {"ok", 8},     {"down", 9},     {"left", 10},
    {"right", 11}, {"light", 12}, {"lum+", 16}, {"lum-", 17},   {"contrast+", 18},
    {"contrast-", 19},
};

static struct {
    uint8_t held[KEY_COUNT];  // keys down, in the order they were pressed
    int held_count;
    uint8_t position;
    uint8_t latched_key, latched_position;
    uint64_t release_ns[KEY_COUNT + 1];  // when a pressed key lets go by itself; 0: never
    model_timer release;
    uint8_t *kept;  // switch.bin, mapped shared: the position (0: never set)
} s_kp;

int key_held() { return s_kp.held_count ? s_kp.held[s_kp.held_count - 1] : 0; }
int switch_get() { return s_kp.position; }

int key_number(const char *name) {
    if (!name || !*name)
        return 0;
    if (name[0] >= '0' && name[0] <= '9') {
        char *end;
        long n = strtol(name, &end, 10);
        return *end || n < 1 || n > KEY_COUNT || name[0] == '0' ? 0 : (int)n;
    }
    if (!name[1]) {
        const char *at = strchr(KEY_LETTERS, name[0]);
        return at ? (int)(at - KEY_LETTERS) + 1 : 0;
    }
    for (auto &k : s_key_names)
        if (!strcmp(k.name, name))
            return k.key;
    return 0;
}

// The interrupt output after anything changed on either side of the latch.
static void keypad_signal() {
    bool differs = key_held() != s_kp.latched_key || s_kp.position != s_kp.latched_position;
    pio_drive(PIO_B, KEYPAD_IRQ_LINE, differs ? pio_pull::high : pio_pull::low);
    bool routed = pio_get_function(PIO_B, KEYPAD_IRQ_LINE) == pio_function::b;
    aic_set_source(PID_IRQ2, routed && pio_level(PIO_B, KEYPAD_IRQ_LINE));
}

static void keypad_latch(void *, int, int, bool level) {
    if (level)
        return;
    s_kp.latched_key = (uint8_t)key_held();
    s_kp.latched_position = s_kp.position;
    keypad_signal();
}

// A timed press holds the time until it lets go: a host that holds the CPU thread for long
// (a loaded machine) then does not make the time jump past the press, and the keypad driver's
// scans see it for its whole time, as they see a finger on the part's keys.
static void keypad_arm_release() {
    uint64_t next = 0;
    for (uint64_t t : s_kp.release_ns)
        if (t && (!next || t < next))
            next = t;
    if (next)
        model_timer_at(&s_kp.release, next);
    else
        model_timer_stop(&s_kp.release);
    model_timer_hold(&s_kp.release, next != 0);
}

static void keypad_release_due() {
    uint64_t now = cpu_now_ns();
    for (int k = 1; k <= KEY_COUNT; k++)
        if (s_kp.release_ns[k] && s_kp.release_ns[k] <= now)
            key_set(k, false);
    keypad_arm_release();
}

int key_set(int key, bool down) {
    if (key < 1 || key > KEY_COUNT)
        return -1;
    int n = 0;
    for (int i = 0; i < s_kp.held_count; i++)
        if (s_kp.held[i] != key)
            s_kp.held[n++] = s_kp.held[i];
    if (down)
        s_kp.held[n++] = (uint8_t)key;
    s_kp.held_count = n;
    if (s_kp.release_ns[key]) {
        s_kp.release_ns[key] = 0;
        keypad_arm_release();
    }
    keypad_signal();
    return 0;
}

int key_press(int key) {
    if (key_set(key, true) < 0)
        return -1;
    s_kp.release_ns[key] = cpu_now_ns() + KEY_PRESS_MS * NS_PER_MS;
    keypad_arm_release();
    return 0;
}

int switch_set(int position) {
    if (position < 1 || position > SWITCH_POSITIONS)
        return -1;
    s_kp.position = (uint8_t)position;
    if (s_kp.kept)
        *s_kp.kept = (uint8_t)position;
    keypad_signal();
    return 0;
}

static uint32_t keypad_read(uint32_t off, int width) {
    if ((width == 1 || width == 2) && (off == 0 || off == 2))
        return off == 0 ? s_kp.latched_key : s_kp.latched_position;
    bus_bad_access("keypad", "no such register", off, width);
    return 0;
}

static void keypad_write(uint32_t off, uint32_t, int width) {
    bus_bad_access("keypad", "the keypad registers are read-only", off, width);
}

static const bus_model s_keypad = {"keypad", 0x70000000, 4, keypad_read, keypad_write};

int keypad_attach() {
    model_timer keep = s_kp.release;  // its alarm may still be linked from an earlier init
    if (s_kp.kept)
        munmap(s_kp.kept, STATE_SWITCH_SIZE);
    s_kp = {};
    s_kp.release = keep;
    model_timer_init(&s_kp.release, keypad_release_due);
    s_kp.kept = (uint8_t *)state_map(STATE_SWITCH, STATE_SWITCH_SIZE, 0, nullptr, true, nullptr);
    if (!s_kp.kept)
        return -1;
    uint8_t kept = *s_kp.kept;
    s_kp.position = kept >= 1 && kept <= SWITCH_POSITIONS ? kept : SWITCH_FIRST_START;
    s_kp.latched_position = s_kp.position;
    if (pio_watch(PIO_B, KEYPAD_LATCH_LINE, keypad_latch, nullptr) < 0)
        return -1;
    keypad_signal();
    return bus_attach(&s_keypad);
}
