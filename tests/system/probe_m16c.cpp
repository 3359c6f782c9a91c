// probe_m16c.cpp - the probe image's M16C peer (probe_m16c.h). A request's bytes go onto the
// line as fast as it takes them: what does not fit waits for the peer's timer, which looks
// again when half of the line's room has drained.
#include "probe_m16c.h"
#include "board.h"
#include "coproc.h"
#include "serial.h"

namespace {

constexpr int REQUEST_BYTES = 3;
constexpr int SEND_CHUNK = 512;

struct probe_peer {
    uint8_t request[REQUEST_BYTES];
    int request_len;
    int to_send;  // bytes of the request not yet on the line
    int sent;
    cpu_timer refill;
};
probe_peer s_peer;

// The span of n bytes on the link, in ns.
uint64_t link_span(int n) { return (uint64_t)n * 10 * 1000000000ull / M16C_LINK_RATE; }

void send_more(uint64_t from_ns) {
    probe_peer &p = s_peer;
    while (p.to_send > 0) {
        uint8_t chunk[SEND_CHUNK];
        int n = p.to_send < SEND_CHUNK ? p.to_send : SEND_CHUNK;
        for (int i = 0; i < n; i++)
            chunk[i] = probe_m16c_byte(p.sent + i);
        int took = m16c_send(chunk, n, from_ns);
        p.sent += took;
        p.to_send -= took;
        if (took < n)
            break;
    }
    if (p.to_send > 0)
        cpu_timer_at(&p.refill, cpu_now_ns() + link_span(SERIAL_LINE_MAX / 2));
}

void refill(void *) { send_more(cpu_now_ns()); }

uint32_t peer_start(void *, bool, bool) {
    s_peer.request_len = s_peer.to_send = 0;
    cpu_timer_stop(&s_peer.refill);
    return M16C_LINK_RATE;
}

void peer_stop(void *) {
    s_peer.to_send = 0;
    cpu_timer_stop(&s_peer.refill);
}

void peer_receive(void *, uint8_t byte, uint64_t at_ns) {
    probe_peer &p = s_peer;
    if (p.request_len == 0 && byte != PROBE_M16C_SEND)
        return;
    p.request[p.request_len++] = byte;
    if (p.request_len < REQUEST_BYTES)
        return;
    p.request_len = 0;
    p.to_send = p.request[1] << 8 | p.request[2];
    p.sent = 0;
    send_more(at_ns);
}

const m16c_peer s_probe_peer = {nullptr, peer_start, peer_stop, peer_receive};

}  // namespace

void probe_m16c_install() {
    cpu_timer_init(&s_peer.refill, refill, nullptr);
    m16c_set_peer(&s_probe_peer);
}
