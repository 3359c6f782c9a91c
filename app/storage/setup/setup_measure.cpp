// setup_measure.cpp - the measurement settings of the setup between the live image and the
// manager's state: its limits, alarm and lead-compensation switches, lead resistances, and the
// settings fields of the parameter blocks the co-processor is sent.
//
// Unpacking copies the stored settings into mgr_state; a parameter-block field that depends on
// a switch keeps its previous value while the switch is off. Packing copies them back before a
// save. The limit and lead bit sets: limit_enable with limit_enable2 read as one 16-bit value
// (bit 0 continuity alarm, 1 resistance alarm, 2 earth alarm, 3-4 line limit choice, 5-6 loop
// limit choice, 7-8 earth-by-loop limit choice, 9 insulation alarm, 10 clamp alarm, 11 voltage
// drop); lead_enable (bit 0 continuity, 1 resistance, 2 earth, 3 and 4 bits 1 and 0 of the loop
// choice, 5 and 6 the RCD no-trip and trip-time tests).
//
// Index fields of a file that no validation has seen may lie outside their tables: such an
// index takes the table's first entry (the touch-voltage code 50 V), never a value beyond it.
#include <cstring>
#include "mgr/mgr_state.h"
#include "storage/setup/setup.h"

namespace korvex {

namespace {

constexpr uint16_t LIM_CONT = 1u << 0, LIM_OHM = 1u << 1, LIM_3P = 1u << 2, LIM_INSUL = 1u << 9,
                   LIM_CLAMP = 1u << 10, LIM_DROP = 1u << 11;
constexpr int LIM_LINE_SHIFT = 3, LIM_LOOP_SHIFT = 5, LIM_RA_SHIFT = 7;
constexpr uint16_t LIM_ALL = 0x0FFF;
constexpr uint8_t LEAD_CONT = 1u << 0, LEAD_OHM = 1u << 1, LEAD_3P = 1u << 2, LEAD_LOOP_HI = 1u << 3,
                  LEAD_LOOP_LO = 1u << 4, LEAD_RCD_DN = 1u << 5, LEAD_RCD_DT = 1u << 6;
constexpr uint8_t LEAD_ALL = 0x7F;
constexpr uint8_t RCD_TYPE_B_FIRST = 4;  // rcd_type of the first type-B type

uint16_t limits_of(const mgr_state *s) { return uint16_t(s->limit_enable | s->limit_enable2 << 8); }

void set_limits(mgr_state *s, uint16_t bits) {
    s->limit_enable = uint8_t(bits);
    s->limit_enable2 = uint8_t(bits >> 8);
}

uint16_t bit_if(bool on, uint16_t bit) { return on ? bit : 0; }

// A byte of the record widened to 16 bits with its sign.
uint16_t signed16(int8_t v) { return uint16_t(int16_t(v)); }

// The value of a limit choice 0-3 (0 no limit, n value n - 1): the first value for 0 and for a
// choice beyond the three.
float chosen_limit(uint8_t choice, float v0, float v1, float v2) {
    return choice == 2 ? v1 : choice == 3 ? v2 : v0;
}

float insulation_limit(const setup &r) {
    const float alarms[SETUP_INSUL_ALARMS] = {r.MGalarm5, r.MGalarm10, r.MGalarm25, r.MGalarm50,
                                              r.MGalarm1k};
    if (!r.MGalarmOn)
        return 0;
    return r.MGvtest >= 0 && r.MGvtest < SETUP_INSUL_ALARMS ? alarms[r.MGvtest] : alarms[0];
}

void unpack_blocks(mgr_state *s, const setup &r, uint8_t board_flag) {
    uint16_t volts = setup_ul_volts(r.UlCode);
    s->prm_acq.iv_voltage_limit = volts;
    prm_cont &c = s->prm_cont;
    c.iv_repeat = signed16(r.contRep);
    c.iv_curent = r.contcurrt;
    c.iv_domfreq = r.mainsFreq;
    c.iv_polar = r.contpol;
    if (r.contleadOn)
        c.iv_complead_cont = r.contcmpRe + r.contcmpRl;
    if (r.contalarmOn)
        c.iv_seuil = r.contalarm;
    s->prm_ohm.iv_repeat = signed16(r.ohmrep);
    if (r.ohmleadOn)
        s->prm_ohm.iv_complead_ohm = r.contcmpRe;
    if (r.ohmalarmOn)
        s->prm_ohm.iv_seuil = r.ohmalarm;
    s->prm_mohm.iv_repeat = signed16(r.MGrepeat);
    s->prm_mohm.iv_vtest = uint8_t(r.MGvtest);
    s->prm_mohm.iv_smooth = uint8_t(r.MGsmooth);
    s->prm_mohm.iv_domfreq = r.mainsFreq;
    if (r._3PLeadOn) {
        s->prm_3p.iv_complead_re = r._3PcmpRe;
        s->prm_3p.iv_complead_rs = r._3PcmpRn;
        s->prm_3p.iv_complead_rh = r._3PcmpRl;
    }
    s->prm_3p.iv_mode = r._3Pmode;
    s->prm_3p.iv_exec_cpt = signed16(r._3PRepeat);
    if (r.loopLeadOn) {
        s->prm_loop.iv_complead_pe = r.loopcmpRe;
        s->prm_loop.iv_complead_n = r.loopcmpRn;
        s->prm_loop.iv_complead_l = r.loopcmpRl;
    }
    s->prm_loop.iv_repeat = r.loopRep;
    s->prm_loop.iv_smoothvalue = r.loopSmth;
    s->prm_loop.iv_current = r.loopCurrt;
    s->prm_loop.iv_25_50 = int16_t(volts);
    prm_rcd &d = s->prm_rcd;
    d.iv_ratedcurrent = r.rcdcurrt;
    d.iv_timemesure = r.rcdtime;
    if (board_flag)
        d.iv_typeb_code = r.rcdBsnsRa;
    d.iv_signalcurrent = r.rcdwav;
    d.iv_currentinput = r.rcdinput;
    d.iv_currentproportion = r.rcdIrate;
    d.iv_power = r.rcdpwr;
    d.iv_voltagesecurity = r.UlCode;
}

void unpack_limits(mgr_state *s, const setup &r) {
    s->contalarm = r.contalarm;
    s->ohmalarm = r.ohmalarm;
    s->mg_alarm = insulation_limit(r);
    s->alarm_3p = r._3PAlarm;
    s->loop_alarm = chosen_limit(r.loopZseuilOn, r.loopZseuil0, r.loopZseuil1, r.loopZseuil2);
    s->loopZAseuil = r.loopZAseuil;
    s->line_alarm = chosen_limit(r.lineAlarmOn, r.lineAlarm0, r.lineAlarm1, r.lineAlarm2);
    s->dropAlarm = r.dropAlarm;
    s->rcdalarm0 = r.rcdalarm0;
    s->rcdalarm1 = r.rcdalarm1;
    s->rcdalarmOn = uint32_t(r.rcdalarmOn);
    s->clmpAlarm = r.clmpAlarm;
    uint16_t bits = uint16_t(
        bit_if(r.contalarmOn & 1, LIM_CONT) | bit_if(r.ohmalarmOn & 1, LIM_OHM) |
        bit_if(r._3PAlarmOn & 1, LIM_3P) | (r.lineAlarmOn & 3) << LIM_LINE_SHIFT |
        (r.loopZseuilOn & 3) << LIM_LOOP_SHIFT | (r.loopZAseuilOn & 3) << LIM_RA_SHIFT |
        bit_if(r.MGalarmOn & 1, LIM_INSUL) | bit_if(r.clmpAlarmOn & 1, LIM_CLAMP) |
        bit_if(r.dropAlarmOn & 1, LIM_DROP));
    set_limits(s, uint16_t((limits_of(s) & ~LIM_ALL) | bits));
    uint8_t lead = uint8_t(
        bit_if(r.contleadOn & 1, LEAD_CONT) | bit_if(r.ohmleadOn & 1, LEAD_OHM) |
        bit_if(r._3PLeadOn & 1, LEAD_3P) | bit_if(r.loopLeadOn & 2, LEAD_LOOP_HI) |
        bit_if(r.loopLeadOn & 1, LEAD_LOOP_LO) | bit_if(r.rcdLeadOnDn & 1, LEAD_RCD_DN) |
        bit_if(r.rcdLeadOnDt & 1, LEAD_RCD_DT));
    s->lead_enable = uint8_t((s->lead_enable & ~LEAD_ALL) | lead);
}

void unpack_leads(mgr_state *s, const setup &r) {
    const float cont[3] = {r.contcmpRe, r.contcmpRn, r.contcmpRl};
    const float loop[3] = {r.loopcmpRe, r.loopcmpRn, r.loopcmpRl};
    const float earth[3] = {r._3PcmpRe, r._3PcmpRn, r._3PcmpRl};
    memcpy(s->contcmp, cont, sizeof cont);
    memcpy(s->loopcmp, loop, sizeof loop);
    memcpy(s->cmp_3p, earth, sizeof earth);
}

void pack_leads(setup &r, const mgr_state *s) {
    r.contcmpRe = s->contcmp[0], r.contcmpRn = s->contcmp[1], r.contcmpRl = s->contcmp[2];
    r.loopcmpRe = s->loopcmp[0], r.loopcmpRn = s->loopcmp[1], r.loopcmpRl = s->loopcmp[2];
    r._3PcmpRe = s->cmp_3p[0], r._3PcmpRn = s->cmp_3p[1], r._3PcmpRl = s->cmp_3p[2];
}

void pack_switches(setup &r, const mgr_state *s) {
    uint16_t lim = limits_of(s);
    uint8_t lead = s->lead_enable;
    r.contleadOn = (lead & LEAD_CONT) != 0;
    r.ohmleadOn = (lead & LEAD_OHM) != 0;
    r._3PLeadOn = (lead & LEAD_3P) != 0;
    r.rcdLeadOnDn = (lead & LEAD_RCD_DN) != 0;
    r.rcdLeadOnDt = (lead & LEAD_RCD_DT) != 0;
    r.loopLeadOn = uint8_t(((lead & LEAD_LOOP_LO) ? 1 : 0) + ((lead & LEAD_LOOP_HI) ? 2 : 0));
    r.contalarmOn = (lim & LIM_CONT) != 0;
    r.ohmalarmOn = (lim & LIM_OHM) != 0;
    r._3PAlarmOn = (lim & LIM_3P) != 0;
    r.MGalarmOn = (lim & LIM_INSUL) != 0;
    r.dropAlarmOn = (lim & LIM_DROP) != 0;
    r.clmpAlarmOn = (lim & LIM_CLAMP) != 0;
    r.loopZAseuilOn = uint8_t(lim >> LIM_RA_SHIFT & 3);
}

}  // namespace

void setup_unpack_measure(mgr_state *s, uint8_t board_flag) {
    const setup &r = setup_live;
    s->UlCode = r.UlCode;
    unpack_leads(s, r);
    unpack_blocks(s, r, board_flag);
    unpack_limits(s, r);
    s->iUref = signed16(int8_t(r.iUref));
}

void setup_pack_measure(mgr_state *s) {
    setup &r = setup_live;
    r.UlCode = uint8_t(s->UlCode);
    r.contRep = int8_t(s->prm_cont.iv_repeat);
    r.contcurrt = uint8_t(s->prm_cont.iv_curent);
    r.ohmrep = int8_t(s->prm_ohm.iv_repeat);
    r.MGrepeat = int8_t(s->prm_mohm.iv_repeat);
    r._3PRepeat = int8_t(s->prm_3p.iv_exec_cpt);
    r.loopRep = int8_t(s->prm_loop.iv_repeat);
    r.loopSmth = int8_t(s->prm_loop.iv_smoothvalue);
    r.loopCurrt = int8_t(s->prm_loop.iv_current);
    r.iUref = uint8_t(s->iUref);
    r.mainsFreq = uint8_t(s->prm_cont.iv_domfreq);
    r.mainsFreq = uint8_t(s->prm_mohm.iv_domfreq);  // the insulation block's value is stored
    pack_leads(r, s);
    pack_switches(r, s);
    r.contalarm = s->contalarm;
    r.ohmalarm = s->ohmalarm;
    r._3PAlarm = s->alarm_3p;
    r.loopZAseuil = s->loopZAseuil;
    r.dropAlarm = s->dropAlarm;
    r.clmpAlarm = s->clmpAlarm;
    r.rcdalarm0 = s->rcdalarm0;
    r.rcdalarm1 = s->rcdalarm1;
    r.rcdalarmOn = int32_t(s->rcdalarmOn);
    r.MGvtest = int8_t(s->prm_mohm.iv_vtest);
    r.MGsmooth = int8_t(s->prm_mohm.iv_smooth);
    r._3Pmode = s->prm_3p.iv_mode;
    r.rcdcurrt = s->prm_rcd.iv_ratedcurrent;
    r.rcdtime = s->prm_rcd.iv_timemesure;
    r.rcdwav = s->prm_rcd.iv_signalcurrent;
    r.rcdBsnsRa = s->prm_rcd.iv_typeb_code;
    r.rcdinput = s->prm_rcd.iv_currentinput;
    r.rcdIrate = s->prm_rcd.iv_currentproportion;
    r.rcdpwr = s->prm_rcd.iv_power;
}

void setup_select_rcd_type(setup_values *v, uint8_t board_flag) {
    setup &r = setup_live;
    if (board_flag == 1) {
        v->rcd_type = r.rcdBon ? uint8_t(r.rcdBsnsRa + RCD_TYPE_B_FIRST)
                               : setup_rcd_type_of_wave(r.rcdwav);
        return;
    }
    v->rcd_type = setup_rcd_type_of_wave(r.rcdwav);
    r.rcdBon = 0;
}

void setup_get_cont_polarity(mgr_state *s) { s->prm_cont.iv_polar = setup_live.contpol; }

void setup_put_cont_polarity(mgr_state *s) { setup_live.contpol = s->prm_cont.iv_polar; }

}  // namespace korvex
