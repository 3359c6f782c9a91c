// board_beep.cpp - the buzzer on PB14, timed by timer/counter 2, and the heartbeat on PC4.
//
// A beep programs timer/counter 2 in waveform mode with the tone's period in RC and its high
// part in RA; the interrupt toggles PB14 at each RA and RC compare, a square wave of the
// tone's frequency. The beep alarm counts the tone's length in ticks and stops the timer with
// PB14 low. The timer is programmed in the caller's task, the line toggled in the interrupt,
// the stop made in the alarm (deferred context); a beep request during a tone replaces it.
//
// A frequency the timer cannot make is handled here: 0 (or a master clock of 0) stops the
// tone at once, and one so low that even the divider 32 needs a period above 65535 counts
// plays the lowest tone the timer makes (RC 65535).
#include "drivers/board/board_lines.h"
#include "bus.h"

namespace korvex {

constexpr uint32_t TC2 = 0xFFFA0080;
constexpr uint32_t TC_CCR = 0x00, TC_CMR = 0x04, TC_RA = 0x14, TC_RC = 0x1C, TC_SR = 0x20,
                   TC_IER = 0x24;
constexpr uint32_t TC_WAVE_SETUP = 0x4FC400;  // waveform, up to RC, TIOA set/toggled, XC0
constexpr cyg_priority_t TC2_PRIORITY = 3;
constexpr int BUZZER_LINE = 14, HEARTBEAT_LINE = 4;
constexpr uint32_t HEARTBEAT_TICKS = 10;
constexpr int HEARTBEAT_COUNT = 10;

static struct {
    driver_alarm beep_alarm;
    uint32_t ticks, length;  // ticks of the tone so far and its length
    driver_alarm heartbeat;
    int countdown;
    dev_interrupt irq;
} s_bz;

static void beep_silence() {
    hw_write32(TC2 + TC_CCR, 2);  // the counter stops: no more compares
    hw_write32(PMC_PCER, 1u << PID_PIOB);
    board_line_out(PIOB, BUZZER_LINE, false);
}

static void beep_stop_step(cyg_handle_t, cyg_addrword_t) {
    if (++s_bz.ticks < s_bz.length)
        return;
    dev_alarm_disable(&s_bz.beep_alarm);
    beep_silence();
}

static cyg_uint32 beep_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    bool high = hw_read32(PIOB + PIO_ODSR) & 1u << BUZZER_LINE;
    hw_write32(PIOB + (high ? PIO_CODR : PIO_SODR), 1u << BUZZER_LINE);
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void beep_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    cyg_interrupt_unmask(v);
    hw_read32(TC2 + TC_SR);  // clears the compare flags
}

static void heartbeat_step(cyg_handle_t, cyg_addrword_t) {
    hw_write32(PMC_PCER, 1u << PID_PIOC);
    hw_write32(PIOC + PIO_PER, 1u << HEARTBEAT_LINE);
    hw_write32(PIOC + PIO_OER, 1u << HEARTBEAT_LINE);
    if (--s_bz.countdown > 0)
        return;
    bool high = hw_read32(PIOC + PIO_ODSR) & 1u << HEARTBEAT_LINE;
    hw_write32(PIOC + (high ? PIO_CODR : PIO_SODR), 1u << HEARTBEAT_LINE);
    s_bz.countdown = HEARTBEAT_COUNT;
}

void board_beep_init() {
    driver_alarm_setup setup{1, beep_stop_step, 0};
    dev_alarm_create(&s_bz.beep_alarm, &setup);
    s_bz.ticks = 0;
    s_bz.length = 1;
    dev_interrupt_setup(&s_bz.irq, PID_TC2, TC2_PRIORITY, 0, beep_isr, beep_dsr, false);
}

void board_heartbeat_start() {
    driver_alarm_setup setup{HEARTBEAT_TICKS, heartbeat_step, 0};
    dev_alarm_create(&s_bz.heartbeat, &setup);
    s_bz.countdown = HEARTBEAT_COUNT;
    dev_alarm_enable(&s_bz.heartbeat);
}

// The master clock as the PMC's clock selection gives it; the prescaler is not applied.
static double beep_master_clock() {
    static const double by_css[4] = {32768.0, 16000000.0, 86769230.0, 0.0};
    return by_css[hw_read32(PMC_MCKR) & 3];
}

// Duty by the volume's low byte, and whether it makes a sound at all.
static double beep_duty(uint32_t volume) {
    static const double by_volume[5] = {0.0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2};
    uint8_t v = (uint8_t)volume;
    return v <= 4 ? by_volume[v] : 1.0 / 4;
}

static void beep_program(uint32_t selection, uint32_t rc, uint32_t ra) {
    hw_write32(PMC_PCER, 1u << PID_TC2);
    hw_write32(TC2 + TC_CCR, 2);
    hw_write32(TC2 + TC_RC, 255);
    hw_write32(TC2 + TC_CMR, selection | TC_WAVE_SETUP);
    hw_write32(TC2 + TC_RC, rc);
    hw_write32(TC2 + TC_RA, ra);
    hw_write32(TC2 + TC_IER, 0x14);  // RA and RC compares
    hw_write32(TC2 + TC_CCR, 1);
    hw_write32(TC2 + TC_CCR, 4);
}

int board_beep_start(const board_beep *beep) {
    if (!beep)
        return -1;
    int32_t duration = beep->duration;
    hw_write32(PMC_PCER, 1u << PID_PIOB);
    board_line_out(PIOB, BUZZER_LINE, false);
    double duty = beep_duty(beep->volume);
    if ((uint8_t)beep->volume == 0)
        duration = 1;
    double mck = beep_master_clock(), f = beep->frequency;
    if (f <= 0 || mck <= 0)
        duration = -1;  // no tone the timer can make: silence
    if (duration >= 0) {
        double x = mck / (65535.0 * f);
        uint32_t divider = x <= 2 ? 2 : x <= 8 ? 8 : 32, selection = x <= 2 ? 0 : x <= 8 ? 1 : 2;
        double rc = (mck / divider) / f;
        uint32_t period = rc > 65535 ? 65535 : (uint32_t)rc;
        beep_program(selection, period, (uint32_t)(period * duty));
    }
    if (duration >= 1) {
        s_bz.ticks = 0;
        s_bz.length = (uint32_t)duration;
        dev_alarm_enable(&s_bz.beep_alarm);
    } else {
        dev_alarm_disable(&s_bz.beep_alarm);
        if (duration < 0) {
            s_bz.ticks = s_bz.length;
            beep_silence();
        }
    }
    return 0;
}

}  // namespace korvex
