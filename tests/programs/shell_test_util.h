// shell_test_util.h - the first program and the shell on the emulated CPU, talking to a test
// console.
//
// shell_run(fn) empties the console and runs fn as process 1 on a fresh CPU in virtual time after the VFS start-up,
// with the program table shell_program_table in use (initd, lsh and the test programs below),
// a link for each of its programs under /usr/sbin, the directories /usr/sbin/sh, /usr/etc and
// /tmp, and the test console /dev/con. The console is a character device whose input the test
// types (con_type) and whose output it keeps, with the tick of every write.
//
// The test programs:
//   t_status N        returns N
//   t_words W...      prints "<W>" for each word, then "\r\n"
//   t_wrap            reads its standard input to the end, prints "[" what it read "]\r\n"
//   t_sleep MS N      waits MS ticks, then returns N
//
// Starting and waiting for programs and files through the VFS: process_test_util.h (start,
// wait_status, write_file, read_file).
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "kernel/program.h"
#include "process_test_util.h"
#include "vfs_test_util.h"

namespace korvex {

extern const program_table_t shell_program_table;

struct con_written {
    uint32_t tick;
    size_t end;  // the output's length after this write
};

struct con_state {
    std::string input;   // typed, not yet read
    bool ended = false;  // once input is empty, reads give 0 (end of input)
    std::string output;  // everything written
    std::vector<con_written> writes;
};
extern con_state con;

// Puts the test console into the device table (row of ttys0, which the VFS start-up leaves
// out) for the life of the object.
struct con_row {
    con_row();
    ~con_row();
    const void *saved;
};

struct shell_fixture : vfs_fixture {
    con_row row;
    void SetUp() override { con = con_state{}; }
};

void shell_run(void (*fn)());

// Typed on the console: the readers are woken.
void con_type(const std::string &text);
// The input ends once what was typed has been read.
void con_end();
// Lets everything that can run do so: waits ms ticks of virtual time.
void settle(uint32_t ms = 1000);
// The output from position `from` on.
std::string con_since(size_t from);
// The tick of the write that completed the first occurrence of text (at or after `from`);
// UINT32_MAX when it never came.
uint32_t con_tick_of(const std::string &text, size_t from = 0);

// Opens /dev/con as descriptors 0 (read) and 1 (write) of the calling process, and as 2 a
// duplicate of 1, or the file err_path (created or emptied) when one is given.
void con_open_std(const char *err_path = nullptr);

}  // namespace korvex
