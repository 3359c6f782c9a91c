// mgr_blocks.cpp - mgrd's side of the block map: its zones of "/dev/mem" and their buffers,
// and the positional transfers every block goes through.
#include "drivers/mem/dev_mem.h"
#include "mgr/mgr_blocks.h"
#include "ulib/syscalls.h"

namespace korvex {

// The PC-link flags' zone buffer sits outside s_buf because mgr_blocks.h declares it extern;
// s_zones hands its address to "/dev/mem" as the buffer of MGR_ADDR_PCLINK_FLAGS.
struct pclink_flags pclink_copy;
// Volatile because mdbfsd and mgrd both touch it; as a static with no initializer it starts at 0,
// so a session's file access waits until mgrd first sets it.
volatile uint8_t mgr_pclink_ready;

namespace {

// Backing store of the zones, one buffer per block.
struct {
    // Each member is one zone's buffer, and its sizeof is the zone size, so the packed layouts
    // pinned in mgr_blocks.h fix every size here.
    struct prm_msrd prm_msrd;
    struct res_msrd res_msrd;
    struct prm_loop prm_loop;
    struct res_loop res_loop;
    struct res_dropout res_dropout;
    struct prm_acq prm_acq;
    struct res_amp res_amp;
    struct res_volt res_volt;
    struct res_watt res_watt;
    struct res_fft res_fft;
    // Two separate 268-byte buffers of one record type, one for the L-PE curve and one for the
    // N-PE curve.
    res_curve res_curvl, res_curvn;
    struct prm_cont prm_cont;
    struct res_cont res_cont;
    struct prm_ohm prm_ohm;
    struct res_ohm res_ohm;
    struct prm_mohm prm_mohm;
    struct res_mohm res_mohm;
    struct prm_rcd prm_rcd;
    struct res_rcd res_rcd;
    struct prm_3p prm_3p;
    struct res_3p res_3p;
    // Plain bytes, because the reserved block has no record type; its zone is still declared with
    // its 15 bytes.
    uint8_t prm_reserved[MGR_PRM_RESERVED_SIZE];
    struct res_calib res_calib;
    struct idm16c idm16c;
} s_buf;

// One zone of "/dev/mem": its fixed address in the map, its size in bytes, and the buffer passed
// to MEM_DEFINE_ZONE.
struct mgr_zone {
    uint16_t addr;
    // 16 bits are enough, since the largest block, a curve, is 268 bytes.
    uint16_t size;
    uint8_t *buffer;
};

// In the order they are declared.
const mgr_zone s_zones[MGR_ZONES] = {
    {MGR_ADDR_PRM_MSRD, sizeof s_buf.prm_msrd, (uint8_t *)&s_buf.prm_msrd},
    {MGR_ADDR_RES_MSRD, sizeof s_buf.res_msrd, (uint8_t *)&s_buf.res_msrd},
    {MGR_ADDR_PRM_LOOP, sizeof s_buf.prm_loop, (uint8_t *)&s_buf.prm_loop},
    {MGR_ADDR_RES_LOOP, sizeof s_buf.res_loop, (uint8_t *)&s_buf.res_loop},
    {MGR_ADDR_RES_DROPOUT, sizeof s_buf.res_dropout, (uint8_t *)&s_buf.res_dropout},
    {MGR_ADDR_PRM_ACQ, sizeof s_buf.prm_acq, (uint8_t *)&s_buf.prm_acq},
    {MGR_ADDR_RES_AMP, sizeof s_buf.res_amp, (uint8_t *)&s_buf.res_amp},
    {MGR_ADDR_RES_VOLT, sizeof s_buf.res_volt, (uint8_t *)&s_buf.res_volt},
    {MGR_ADDR_RES_WATT, sizeof s_buf.res_watt, (uint8_t *)&s_buf.res_watt},
    {MGR_ADDR_RES_FFT, sizeof s_buf.res_fft, (uint8_t *)&s_buf.res_fft},
    {MGR_ADDR_RES_CURVL, sizeof s_buf.res_curvl, (uint8_t *)&s_buf.res_curvl},
    {MGR_ADDR_RES_CURVN, sizeof s_buf.res_curvn, (uint8_t *)&s_buf.res_curvn},
    {MGR_ADDR_PRM_CONT, sizeof s_buf.prm_cont, (uint8_t *)&s_buf.prm_cont},
    {MGR_ADDR_RES_CONT, sizeof s_buf.res_cont, (uint8_t *)&s_buf.res_cont},
    {MGR_ADDR_PRM_OHM, sizeof s_buf.prm_ohm, (uint8_t *)&s_buf.prm_ohm},
    {MGR_ADDR_RES_OHM, sizeof s_buf.res_ohm, (uint8_t *)&s_buf.res_ohm},
    {MGR_ADDR_PRM_MOHM, sizeof s_buf.prm_mohm, (uint8_t *)&s_buf.prm_mohm},
    {MGR_ADDR_RES_MOHM, sizeof s_buf.res_mohm, (uint8_t *)&s_buf.res_mohm},
    {MGR_ADDR_PRM_RCD, sizeof s_buf.prm_rcd, (uint8_t *)&s_buf.prm_rcd},
    {MGR_ADDR_RES_RCD, sizeof s_buf.res_rcd, (uint8_t *)&s_buf.res_rcd},
    {MGR_ADDR_PRM_3P, sizeof s_buf.prm_3p, (uint8_t *)&s_buf.prm_3p},
    {MGR_ADDR_RES_3P, sizeof s_buf.res_3p, (uint8_t *)&s_buf.res_3p},
    {MGR_ADDR_PRM_RESERVED, sizeof s_buf.prm_reserved, s_buf.prm_reserved},
    {MGR_ADDR_RES_CALIB, sizeof s_buf.res_calib, (uint8_t *)&s_buf.res_calib},
    {MGR_ADDR_PCLINK_FLAGS, sizeof pclink_copy, (uint8_t *)&pclink_copy},
    {MGR_ADDR_IDM16C, sizeof s_buf.idm16c, (uint8_t *)&s_buf.idm16c},
};

// What mgrd wakes on, in the order it watches them.
const uint16_t s_watched[MGR_WATCHED] = {
    MGR_ADDR_RES_MSRD, MGR_ADDR_RES_LOOP, MGR_ADDR_RES_DROPOUT, MGR_ADDR_RES_AMP,
    MGR_ADDR_RES_VOLT, MGR_ADDR_RES_WATT, MGR_ADDR_RES_FFT, MGR_ADDR_RES_CURVL,
    MGR_ADDR_RES_CURVN, MGR_ADDR_RES_CONT, MGR_ADDR_RES_OHM, MGR_ADDR_RES_MOHM,
    MGR_ADDR_RES_RCD, MGR_ADDR_RES_3P, MGR_ADDR_RES_CALIB, MGR_ADDR_PCLINK_FLAGS,
    MGR_ADDR_IDM16C,
};

}  // namespace

// All 26 zones are defined before any of the 17 watches, and every watched address is also one of
// the zones.
void mgr_register_blocks(int mem_fd) {
    for (const mgr_zone &z : s_zones)
        ioctl(mem_fd, (int)MEM_DEFINE_ZONE, (int)z.addr, (int)z.size, z.buffer);
    // Only incoming blocks are watched: the result blocks, res_msrd, idm16c and the PC-link flags.
    // The prm_* blocks that mgrd writes are not watched.
    for (uint16_t addr : s_watched)
        ioctl(mem_fd, (int)MEM_WATCH, (int)addr);
}

int mgr_block_write(int mem_fd, uint16_t addr, const void *data, int size) {
    // Whence 0 makes the block address an absolute file offset; the seek's result is not checked.
    // For example, starting an RCD test writes the 2 bytes {6, 1} at offset 0x0100.
    lseek(mem_fd, addr, 0);
    return write(mem_fd, data, size);
}

int mgr_block_read(int mem_fd, uint16_t addr, void *data, int size) {
    // For example, an RCD result is a 56-byte read at offset 0x2200.
    lseek(mem_fd, addr, 0);
    return read(mem_fd, data, size);
}

}  // namespace korvex
