// setup_validate.cpp - checking a setup that a PC wrote into "/etc/.setup" before it is used.
//
// While a PC session is open the PC may replace "/etc/.setup" through the file-access
// protocol; the manager runs setup_validate when the session ends (and at a power-off during
// one). The file is read into a temporary buffer and checked field by field against the rules
// below, in their order; the first one that fails refuses the file. A refused file is removed
// and nothing of it is used: the live image and the unpacked settings stay, and the next save
// (or the next start, from the backup) makes "/etc/.setup" again. An accepted file is loaded
// as at start and copied to the backup "/etc/.bsetup".
//
// The rules are the values the instrument's own pages can make. Beyond them, a threshold or
// limit that is not a finite number is refused: a NaN limit compares false against every
// reading, so a test would pass whatever it measured. Runs on the screen-loop thread of mgrd.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include "fs/vfs.h"
#include "storage/setup/setup.h"
#include "mgr/mgr_state.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// Up to this many bytes are read, so that a longer file is seen to be longer.
constexpr int SETUP_READ_MAX = 580;

enum class rule_type : uint8_t { u8, i8, i16, u16, f32 };

// One field's rule. An integer field is accepted within [lo, hi] when count is 0, else when it
// equals one of the count values in set. A float field is accepted when it is finite and within
// [flo, fhi], or when zero_too is set and it is exactly 0.
struct setup_rule {
    uint16_t at;  // byte offset in the record
    rule_type type;
    uint8_t count;
    int32_t lo, hi;
    int32_t set[4];
    float flo, fhi;
    bool zero_too;
};

constexpr setup_rule range(size_t at, rule_type t, int32_t lo, int32_t hi) {
    return {uint16_t(at), t, 0, lo, hi, {}, 0, 0, false};
}
constexpr setup_rule one_of(size_t at, rule_type t, std::initializer_list<int32_t> values) {
    setup_rule r{uint16_t(at), t, 0, 0, 0, {}, 0, 0, false};
    for (int32_t v : values)
        r.set[r.count++] = v;
    return r;
}
constexpr setup_rule u8_range(size_t at, int32_t lo, int32_t hi) {
    return range(at, rule_type::u8, lo, hi);
}
constexpr setup_rule f32_range(size_t at, float lo, float hi, bool zero_too = false) {
    return {uint16_t(at), rule_type::f32, 0, 0, 0, {}, lo, hi, zero_too};
}

constexpr float ANY_BELOW = -3.4e38f;  // no lower bound but a finite value

// The rules after the length and the model, in checking order (numbered from 3).
constexpr setup_rule setup_rules[] = {
    u8_range(offsetof(setup, battType), 0, 0),  // 3
    u8_range(offsetof(setup, dateFmt), 0, 4),  // 4
    u8_range(offsetof(setup, bklitdelay), 1, 10),  // 5
    u8_range(offsetof(setup, shutoff), 0, 30),  // 6
    u8_range(offsetof(setup, mainsFreq), 1, 1),  // 7
    u8_range(offsetof(setup, langu), 1, 6),  // 8
    u8_range(offsetof(setup, sndlevel), 0, 4),  // 9
    range(offsetof(setup, pcSpeed), rule_type::u16, 4098, 4098),  // 10
    f32_range(offsetof(setup, contcmpRe), ANY_BELOW, 2.5f),  // 11: the nine lead compensations
    f32_range(offsetof(setup, contcmpRn), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, contcmpRl), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, loopcmpRe), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, loopcmpRn), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, loopcmpRl), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, _3PcmpRe), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, _3PcmpRn), ANY_BELOW, 2.5f),
    f32_range(offsetof(setup, _3PcmpRl), ANY_BELOW, 2.5f),
    u8_range(offsetof(setup, contrastLvl), 60, 79),  // 12
    u8_range(offsetof(setup, lumLvl), 1, 99),  // 13: as the luminosity keys step
    u8_range(offsetof(setup, UlCode), 0, 2),  // 14
    u8_range(offsetof(setup, VbipOn), 0, 1),  // 15
    u8_range(offsetof(setup, contalarmOn), 0, 1),  // 16
    u8_range(offsetof(setup, contleadOn), 0, 1),  // 17
    u8_range(offsetof(setup, contpol), 0, 2),  // 18
    one_of(offsetof(setup, contRep), rule_type::i8, {0, 2}),  // 19
    one_of(offsetof(setup, contcurrt), rule_type::u8, {0, 12, 200}),  // 20
    u8_range(offsetof(setup, ohmalarmOn), 0, 1),  // 21
    u8_range(offsetof(setup, ohmleadOn), 0, 1),  // 22
    one_of(offsetof(setup, ohmrep), rule_type::i8, {0, 2}),  // 23
    u8_range(offsetof(setup, MGalarmOn), 0, 1),  // 24
    range(offsetof(setup, MGrepeat), rule_type::i8, 0, 0),  // 25
    range(offsetof(setup, MGvtest), rule_type::i8, 0, 4),  // 26
    range(offsetof(setup, MGsmooth), rule_type::i8, 1, 1),  // 27
    u8_range(offsetof(setup, _3PAlarmOn), 0, 1),  // 28
    u8_range(offsetof(setup, _3PLeadOn), 0, 1),  // 29
    u8_range(offsetof(setup, _3Pmode), 0, 1),  // 30
    range(offsetof(setup, _3PRepeat), rule_type::i8, 1, 1),  // 31
    u8_range(offsetof(setup, loopZAseuilOn), 0, 2),  // 32: 2 as the earth-by-loop page sets
    u8_range(offsetof(setup, loopZseuilOn), 0, 3),  // 33
    u8_range(offsetof(setup, loopLeadOn), 0, 3),  // 34
    one_of(offsetof(setup, loopSmth), rule_type::i8, {1, 4}),  // 35
    range(offsetof(setup, loopRep), rule_type::i8, 1, 1),  // 36
    one_of(offsetof(setup, loopCurrt), rule_type::i8, {12, 9, 6, 0}),  // 37
    u8_range(offsetof(setup, lineAlarmOn), 0, 3),  // 38
    u8_range(offsetof(setup, loopUseUf), 0, 1),  // 39
    u8_range(offsetof(setup, rcdalarmOn), 0, 3),  // 40: its low byte only
    f32_range(offsetof(setup, rcdcurrt), 0.03f, 1.0f),  // 41
    f32_range(offsetof(setup, rcdtime), 0.04f, 0.04f),  // 42
    one_of(offsetof(setup, rcdwav), rule_type::u8, {17, 16, 1, 0}),  // 43
    u8_range(offsetof(setup, rcdinput), 0, 3),  // 44
    u8_range(offsetof(setup, rcdpwr), 3, 3),  // 45
    range(offsetof(setup, rcdItype), rule_type::i16, 0, 6),  // 46
    u8_range(offsetof(setup, rcdLeadOnDn), 0, 1),  // 47
    u8_range(offsetof(setup, rcdLeadOnDt), 0, 1),  // 48
    u8_range(offsetof(setup, iUref), 0, 2),  // 49
    f32_range(offsetof(setup, rcdUfChk), 0.2f, 0.5f, true),  // 50
    u8_range(offsetof(setup, RcdSWait), 30, 255),  // 51
    u8_range(offsetof(setup, dbg), 0, 1),  // 52
    u8_range(offsetof(setup, bipFlg), 0, 1),  // 53
    u8_range(offsetof(setup, VbipFlg), 0, 1),  // 54
};

// The thresholds and limits, whose values are free but must be numbers; the trip-time limits
// follow them in the record's table rcdiDta.
constexpr uint16_t setup_limit_fields[] = {
    offsetof(setup, contalarm), offsetof(setup, ohmalarm), offsetof(setup, MGalarm5),
    offsetof(setup, MGalarm10), offsetof(setup, MGalarm25), offsetof(setup, MGalarm50),
    offsetof(setup, MGalarm1k), offsetof(setup, _3PAlarm), offsetof(setup, loopZseuil0),
    offsetof(setup, loopZseuil1), offsetof(setup, loopZseuil2), offsetof(setup, loopZAseuil),
    offsetof(setup, lineAlarm0), offsetof(setup, lineAlarm1), offsetof(setup, lineAlarm2),
    offsetof(setup, dropAlarm), offsetof(setup, rcdalarm0), offsetof(setup, rcdalarm1),
    offsetof(setup, clmpAlarm),
};


int32_t field_int(const uint8_t *rec, const setup_rule &r) {
    const uint8_t *p = rec + r.at;
    switch (r.type) {
    case rule_type::u8: return p[0];
    case rule_type::i8: return (int8_t)p[0];
    case rule_type::i16: return (int16_t)uint16_t(p[0] | p[1] << 8);
    case rule_type::u16: return uint16_t(p[0] | p[1] << 8);
    case rule_type::f32: break;
    }
    return 0;
}

float field_float(const uint8_t *rec, size_t at) {
    float f;
    memcpy(&f, rec + at, sizeof f);
    return f;
}

bool rule_holds(const uint8_t *rec, const setup_rule &r) {
    if (r.type == rule_type::f32) {
        float f = field_float(rec, r.at);
        if (r.zero_too && f == 0)
            return true;
        return std::isfinite(f) && f >= r.flo && f <= r.fhi;
    }
    int32_t v = field_int(rec, r);
    if (r.count == 0)
        return v >= r.lo && v <= r.hi;
    for (int i = 0; i < r.count; i++)
        if (v == r.set[i])
            return true;
    return false;
}

// Whether the n bytes read are a record the instrument may take.
bool record_is_acceptable(const uint8_t *rec, int n) {
    if (n != SETUP_SIZE)
        return false;
    uint16_t model;
    memcpy(&model, rec + offsetof(setup, model), sizeof model);
    if (model != setup_live.model)
        return false;
    for (const setup_rule &r : setup_rules)
        if (!rule_holds(rec, r))
            return false;
    for (uint16_t at : setup_limit_fields)
        if (!std::isfinite(field_float(rec, at)))
            return false;
    for (size_t at = offsetof(setup, rcdiDta); at < offsetof(setup, rcdBsnsRa); at += sizeof(float))
        if (!std::isfinite(field_float(rec, at)))
            return false;
    return true;
}

// Up to SETUP_READ_MAX bytes of "/etc/.setup" into buf: the count, or -1 when it does not open.
int read_candidate(uint8_t *buf) {
    int fd = open(SETUP_PATH, OPEN_READ, 0);
    if (fd < 0)
        return -1;
    int got = 0;
    while (got < SETUP_READ_MAX) {
        int n = read(fd, buf + got, SETUP_READ_MAX - got);
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    return got;
}

// The live image into the backup, in place: the write's count (1 when it wrote nothing), or -1
// when the backup neither opens nor can be made.
int write_backup() {
    int fd = open(SETUP_BACKUP_PATH, OPEN_WRITE, 0);
    if (fd < 0) {
        fd = open(SETUP_BACKUP_PATH, OPEN_WRITE | OPEN_CREATE, 0);
        if (fd < 0)
            return -1;
        close(fd);
        if ((fd = open(SETUP_BACKUP_PATH, OPEN_WRITE, 0)) < 0)
            return -1;
    }
    int n = write(fd, &setup_live, SETUP_SIZE);
    close(fd);
    if (n < 0)
        return -1;
    return n == 0 ? 1 : n;
}

}  // namespace

int setup_validate(mgr_state *s) {
    uint8_t *buf = (uint8_t *)malloc(SETUP_READ_MAX);
    if (!buf)
        return 0;
    int n = read_candidate(buf);
    if (n < 0) {
        free(buf);
        return 0;
    }
    if (!record_is_acceptable(buf, n)) {
        free(buf);
        remove(SETUP_PATH);
        return 0;
    }
    memcpy(&setup_live, buf, SETUP_SIZE);
    free(buf);
    setup_load(&s->setup_values, s->rcdb_board);
    setup_unpack_measure(s, s->rcdb_board);
    return write_backup();
}

}  // namespace korvex
