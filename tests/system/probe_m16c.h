// probe_m16c.h - the probe image's measurement co-processor: instead of the identification
// stand-in, a peer that moves bulk bytes on ttys1's link at its 512000 bit/s, so that the probe
// can time the line both ways.
//
// What it takes: the request {'S', count high byte, count low byte} makes it send count bytes
// of probe_m16c_byte(i), back to back, as fast as its line takes them; every other byte is
// taken and dropped (the pacing edge after each byte is the line's). Bytes of a request split
// by others are not a request.
#pragma once
#include <cstdint>
#include "coproc.h"  // M16C_LINK_RATE

constexpr uint8_t PROBE_M16C_SEND = 'S';

// Byte i of what the peer sends.
inline uint8_t probe_m16c_byte(int i) { return (uint8_t)(i * 13 + i / 256 + 1); }

// Puts the peer into the co-processor (on the CPU thread; it starts at once when the
// co-processor runs).
void probe_m16c_install();
