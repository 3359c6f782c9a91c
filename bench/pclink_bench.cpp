// pclink_bench - how fast a PC reads a file over the PC link, in bytes per second of virtual
// time: korvex-app on the whole board, mdbfsd started on its console line at 400000 bit/s, a
// PC that writes 64 KiB into /mem/bench (1024 bytes a call) and reads it back with the largest
// read a reply carries (1939 bytes), each call sent as soon as the last reply is in.
//
// Printed beside the line's ceiling, 40,000 bytes/s (10 bits a byte), which the SLIP framing,
// the headers and items and the calls going the other way keep every transfer under.
#include <gtest/gtest.h>
#include <cstdio>
#include "console_test_util.h"
#include "mdbfs_line_util.h"
#include "mgr/mgr_blocks.h"
#include "rtos.h"

namespace {

constexpr uint32_t FILE_BYTES = 64 * 1024;
constexpr double LINE_BYTES_S = 400000 / 10.0;

double s_write_s, s_read_s;
uint32_t s_read_bytes;

void body() {
    using namespace korvex;
    mdbfs_line_start();
    uint32_t h = mdbfs_line_call(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0)).word(0);
    mgr_pclink_ready = 1;  // the manager's part of the session's start, which is not timed here
    mdbfs_reply r = mdbfs_line_call(mdbfs_call(7).u32(h).ref(0, -1).str("/mem/bench"));
    int32_t fd = (int32_t)r.word(1);
    if (r.word(6) != 0) {
        printf("create /mem/bench: status %u (%zu reply bytes)\n", r.word(6), r.b.size());
        return;
    }
    bytes chunk(1024);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = (uint8_t)(i * 13);
    uint64_t t0 = cyg_current_time();
    for (uint32_t at = 0; at < FILE_BYTES; at += 1024)
        if (mdbfs_line_call(mdbfs_call(6).u32(h).ref(0, fd).u32(at).u32(1024).data(chunk)).word(0) != 1024)
            return;
    uint64_t t1 = cyg_current_time();
    for (uint32_t at = 0;;) {
        r = mdbfs_line_call(mdbfs_call(5).u32(h).ref(0, fd).u32(at).u32(MDBFS_READ_MAX));
        uint32_t n = r.word(0);
        if (r.b.empty() || n > (uint32_t)MDBFS_READ_MAX)
            return;
        at += n;
        s_read_bytes = at;
        if (r.items()[2][0])
            break;
    }
    uint64_t t2 = cyg_current_time();
    s_write_s = (double)(t1 - t0) / 1000;
    s_read_s = (double)(t2 - t1) / 1000;
}

struct run_bench : korvex::console_fixture {
    void TestBody() override { run(body); }
};

void report(const char *what, double bytes_s) {
    printf("%-34s %8.0f bytes/s  (line ceiling %5.0f): %5.1f %% of the line\n", what, bytes_s,
           LINE_BYTES_S, 100 * bytes_s / LINE_BYTES_S);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    printf("PC link, 64 KiB over SLIP at 400000 bit/s, virtual time\n");
    run_bench b;
    b.TestBody();
    b.TearDown();
    if (s_read_bytes != FILE_BYTES || s_read_s <= 0 || s_write_s <= 0) {
        printf("the transfer did not complete (%u bytes read)\n", s_read_bytes);
        return 1;
    }
    report("write, 1024 bytes a call", FILE_BYTES / s_write_s);
    report("read, 1939 bytes a call", FILE_BYTES / s_read_s);
    return 0;
}
