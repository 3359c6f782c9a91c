// buzzer.cpp - the buzzer on PB14, sounded by the board driver's timer/counter 2 interrupt.
//
// The driver programs timer/counter 2 in waveform mode with the tone's period in RC and the
// high part in RA, and toggles PB14 at each compare. The buzzer hears PB14: a tone starts at
// the first level change while the timer runs, and has the timer's frequency (its clock over
// its period) and duty (RA over the period), which the line alone cannot tell on a board whose
// interrupts come at 1 ms ticks. The tone ends when PB14 falls with the timer stopped (the
// driver's stop step), when the timer is reprogrammed to another tone, or when PB14 stays
// still for a few periods. Each finished tone is logged on stderr (frequency, duty, length and
// its start on the CPU clock) and kept for the tests.
#include <cstdio>
#include "board_internal.h"
#include "outside.h"

constexpr int BUZZER_LINE = 14;  // PB14
constexpr int BUZZER_TC = 2;
constexpr uint64_t NS_PER_MS = 1000000ull;
constexpr uint64_t BUZZER_QUIET_NS = 3 * NS_PER_MS;  // beyond the 1 ms tick of the toggles

static struct {
    bool sounding;
    uint32_t hz, duty;
    uint64_t first_ns, last_ns, quiet_ns;
    buzzer_tone log[BUZZER_LOG_MAX];
    int logged;  // tones finished this power-on
    model_timer quiet;
} s_bz;

bool buzzer_is_sounding() { return s_bz.sounding; }

int buzzer_tones(buzzer_tone *out, int max) {
    int n = s_bz.logged < BUZZER_LOG_MAX ? s_bz.logged : BUZZER_LOG_MAX;
    int first = s_bz.logged - n, copied = 0;
    for (int i = 0; i < n && copied < max; i++)
        out[copied++] = s_bz.log[(first + i) % BUZZER_LOG_MAX];
    return copied;
}

static void buzzer_finish() {
    if (!s_bz.sounding)
        return;
    s_bz.sounding = false;
    model_timer_stop(&s_bz.quiet);
    uint64_t length = (s_bz.last_ns - s_bz.first_ns) / NS_PER_MS;
    buzzer_tone t = {s_bz.hz, s_bz.duty, s_bz.first_ns / NS_PER_MS, length ? length : 1};
    s_bz.log[s_bz.logged++ % BUZZER_LOG_MAX] = t;
    fprintf(stderr, "buzzer: %u Hz, duty %u %%, %llu ms from %llu ms\n", t.hz, t.duty_percent,
            (unsigned long long)t.length_ms, (unsigned long long)t.start_ms);
}

static void buzzer_quiet() {
    if (cpu_now_ns() >= s_bz.last_ns + s_bz.quiet_ns)
        buzzer_finish();
    else
        model_timer_at(&s_bz.quiet, s_bz.last_ns + s_bz.quiet_ns);
}

static void buzzer_line(void *, int, int, bool level) {
    uint32_t clock, period, ra;
    bool running = tc_waveform(BUZZER_TC, &clock, &period, &ra);
    uint64_t now = cpu_now_ns();
    if (!running) {  // the stop step: the tone ends where the line falls
        if (s_bz.sounding && !level)
            s_bz.last_ns = now;
        buzzer_finish();
        return;
    }
    uint32_t hz = (uint32_t)(((uint64_t)clock + period / 2) / period);
    uint32_t duty = (uint32_t)((uint64_t)ra * 100 / period);
    if (s_bz.sounding && (hz != s_bz.hz || duty != s_bz.duty))
        buzzer_finish();  // reprogrammed: a new tone begins
    if (!s_bz.sounding) {
        s_bz.sounding = true;
        s_bz.hz = hz;
        s_bz.duty = duty;
        s_bz.first_ns = now;
        uint64_t three_periods = 3ull * period * 1000000000ull / (clock ? clock : 1);
        s_bz.quiet_ns = BUZZER_QUIET_NS + three_periods;
    }
    s_bz.last_ns = now;
    model_timer_at(&s_bz.quiet, now + s_bz.quiet_ns);
}

int buzzer_attach() {
    model_timer keep = s_bz.quiet;  // its alarm may still be linked from an earlier init
    s_bz = {};
    s_bz.quiet = keep;
    model_timer_init(&s_bz.quiet, buzzer_quiet);
    return pio_watch(PIO_B, BUZZER_LINE, buzzer_line, nullptr);
}
