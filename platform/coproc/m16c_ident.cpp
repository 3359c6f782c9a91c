// m16c_ident.cpp - the identification peer: the M16C's firmware reduced to the part of the
// shared-memory link that identifies it (coproc.h). The full measurement co-processor
// replaces it through m16c_set_peer.
//
// Reception decodes SLIP (END 0xC0, ESC 0xDB, ESC_END 0xDC, ESC_ESC 0xDD) into a frame buffer;
// a frame that does not fit, has the wrong length or a bad check is dropped whole. Answers go
// out M16C_ANSWER_NS after the frame's last byte, each block as one SLIP frame.
#include <cstring>
#include "coproc.h"

constexpr uint64_t M16C_ANSWER_NS = 1000000;
constexpr int M16C_FRAME_MAX = 310;  // the link's largest frame: 304 data bytes + 6
constexpr uint8_t SLIP_END = 0xC0, SLIP_ESC = 0xDB, SLIP_ESC_END = 0xDC, SLIP_ESC_ESC = 0xDD;
constexpr uint8_t IDENT_REQUEST = 10;
static const char IDENT_TEXT[] = "M16C measurement model 1.0";

static struct {
    bool running;
    uint8_t frame[M16C_FRAME_MAX];
    int len;
    bool escaped, overflow;
} s_ident;

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
static uint16_t ident_crc(const uint8_t *p, int n) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++)
            crc = crc & 1 ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

void m16c_ident_block(uint8_t out[M16C_IDENT_SIZE]) {
    memset(out, 0, M16C_IDENT_SIZE);
    out[0] = 1;  // pile
    out[1] = 1;  // hard
    out[2] = 0;  // mode
    out[3] = 0;  // no RCD type-B board
    memcpy(out + 4, IDENT_TEXT, sizeof IDENT_TEXT - 1);
}

// One block as one SLIP frame towards the instrument.
static void ident_send_block(uint16_t addr, const uint8_t *data, int n, uint64_t at_ns) {
    uint8_t raw[M16C_FRAME_MAX];
    raw[0] = (uint8_t)n;
    raw[1] = (uint8_t)(n >> 8);
    raw[2] = (uint8_t)addr;
    raw[3] = (uint8_t)(addr >> 8);
    memcpy(raw + 4, data, (size_t)n);
    raw[4 + n] = 0;
    raw[5 + n] = (uint8_t)ident_crc(raw, 4 + n);
    uint8_t line[2 * M16C_FRAME_MAX + 2];
    int k = 0;
    line[k++] = SLIP_END;
    for (int i = 0; i < n + 6; i++) {
        if (raw[i] == SLIP_END || raw[i] == SLIP_ESC) {
            line[k++] = SLIP_ESC;
            line[k++] = raw[i] == SLIP_END ? SLIP_ESC_END : SLIP_ESC_ESC;
        } else {
            line[k++] = raw[i];
        }
    }
    line[k++] = SLIP_END;
    m16c_send(line, k, at_ns);
}

static void ident_frame(uint64_t at_ns) {
    const uint8_t *f = s_ident.frame;
    int c = s_ident.len;
    if (c < 6)
        return;
    int n = f[0] | f[1] << 8;
    if (c != n + 6 || f[c - 2] != 0 || f[c - 1] != (uint8_t)ident_crc(f, c - 2))
        return;
    int addr = f[2] | f[3] << 8;
    if (addr != M16C_ADDR_PRM_MSRD || n < 2)
        return;
    uint64_t t = at_ns + M16C_ANSWER_NS;
    static const uint8_t busy = 1, idle = 0;
    if (f[4] == IDENT_REQUEST && f[5] == 1) {
        uint8_t block[M16C_IDENT_SIZE];
        m16c_ident_block(block);
        ident_send_block(M16C_ADDR_RES_MSRD, &busy, 1, t);
        ident_send_block(M16C_ADDR_IDM16C, block, M16C_IDENT_SIZE, t);
        ident_send_block(M16C_ADDR_RES_MSRD, &idle, 1, t);
    } else if (f[5] == 0) {
        ident_send_block(M16C_ADDR_RES_MSRD, &idle, 1, t);
    }
}

static void ident_store(uint8_t b) {
    if (s_ident.len == M16C_FRAME_MAX)
        s_ident.overflow = true;
    else
        s_ident.frame[s_ident.len++] = b;
}

static void ident_receive(void *, uint8_t byte, uint64_t at_ns) {
    if (!s_ident.running)
        return;
    if (byte == SLIP_END) {
        if (s_ident.len && !s_ident.overflow)
            ident_frame(at_ns);
        s_ident.len = 0;
        s_ident.escaped = s_ident.overflow = false;
    } else if (s_ident.escaped) {
        s_ident.escaped = false;
        ident_store(byte == SLIP_ESC_END ? SLIP_END : byte == SLIP_ESC_ESC ? SLIP_ESC : byte);
    } else if (byte == SLIP_ESC) {
        s_ident.escaped = true;
    } else {
        ident_store(byte);
    }
}

static uint32_t ident_start(void *, bool bootloader, bool) {
    s_ident = {};
    s_ident.running = !bootloader;  // the bootloader is not this model's
    return M16C_LINK_RATE;
}

static void ident_stop(void *) { s_ident.running = false; }

const m16c_peer m16c_ident_peer = {nullptr, ident_start, ident_stop, ident_receive};
