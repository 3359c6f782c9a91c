// mgr_test_util.h - the measurement co-processor's road as at boot, for the tests of memd, the
// block map, the sequencing and the measurement engine.
//
// mgr_run(fn) runs fn as process 1 on a fresh CPU in virtual time after a start-up that powers
// the whole board on a temporary state folder (the engine on USART1, the R8C on USART2), boots
// the VFS with the link's device nodes (null, board, ttys1, ttys2, r8c, net/slip, mem) and
// writes korvex-app's "/usr/etc/.memd" (or the test's own, mgr_memd_config). Inside fn:
// mgr_start_memd starts memd as the kernel does at boot (its own process), and mgr_open puts
// mgrd's side in place: the state record with "/dev/mem" open read-write and non-blocking and
// the blocks registered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "coproc.h"
#include "drivers/board/dev_board.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_state.h"
#include "vfs_test_util.h"

namespace korvex {

// korvex-app's region file.
extern const char MGR_MEMD_CONFIG_APP[];

struct mgr_fixture : vfs_fixture {
    void SetUp() override;
    void TearDown() override;
    std::string dir;
    std::string memd_config = MGR_MEMD_CONFIG_APP;  // written to "/usr/etc/.memd"
    bool slip_node = true;                          // "/dev/net/slip" is made
};

// Fails the test when fn never returns.
void mgr_run(const mgr_fixture &f, void (*fn)());

// Starts memd -i /dev/ttys1 -o /dev/ttys1 as its own process and lets it set up. Its pid.
int mgr_start_memd();
// mgrd's state and loop context; mgr_open zeroes them, opens "/dev/mem" and registers the
// blocks.
extern mgr_state g_state;
extern gui_ctx g_ctx;
void mgr_open();

// What mgr_tick does with the shared memory, for the tests: the status block into the
// res_msrd copy and the running type's result block into the record when they changed, and
// when any did, msrd_reads counted up and the deadline of a running sequence moved on.
// Returns how many blocks it took.
int mgr_take_blocks();
// Steps the sequencing as the screen loop does, every 10 ms for ms of virtual time (or until
// seq_state is `until`), taking the blocks first. The states entered, each change once.
std::vector<int> mgr_pump(uint32_t ms, int until = -1);

// The control requests memd makes of the board and of ttys1, in order, from the test's start
// on: both rows are swapped for copies that note each request and pass it on.
extern std::vector<uint32_t> g_ioctls;
// The arguments of the board's BOARD_BEEP requests among them.
extern std::vector<board_beep> g_beeps;

// Waits ms ticks of virtual time.
void mgr_wait(uint32_t ms);

// The frames that reach the co-processor while the engine still runs: the test's peer hands
// every byte on to the engine and decodes the SLIP frames ({addr, data}) it sees.
struct link_frame {
    uint16_t addr;
    std::string data;
    uint64_t at_ms;  // when its last byte arrived
};
extern std::vector<link_frame> g_link_log;
void mgr_log_link();

// A whole link frame: {u16 length, u16 address, data, 0, CRC-16/MODBUS low byte}.
std::string mgr_frame(uint16_t addr, const std::string &data);
// Bytes between SLIP ENDs, decoded.
std::vector<std::string> mgr_slip_frames(const std::string &line);
std::string mgr_slip_encode(const std::string &frame);

template <typename T> std::string mgr_bytes(const T &record) {
    return std::string((const char *)&record, sizeof record);
}

}  // namespace korvex
