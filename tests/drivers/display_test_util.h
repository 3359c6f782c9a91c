// display_test_util.h - the whole board with every device of the table loaded, for the tests
// of the display, key, board, battery and shared-memory drivers.
//
// display_run(fn) runs fn as process 1 on a fresh CPU in virtual time after a start-up that
// attaches every board model on a temporary state folder, boots the VFS and makes a node under
// /dev for every row that loads. It returns when fn returns (the board's heartbeat never lets
// the CPU fall idle) or when the power-on ends (display_ends records how).
#pragma once
#include <string>
#include <vector>
#include "board.h"
#include "dev_test_util.h"
#include "outside.h"

namespace korvex {

extern std::vector<board_exit_reason> display_ends;

struct display_fixture : vfs_fixture {
    void SetUp() override;
    void TearDown() override;
    std::string dir;
    std::string path(const char *name) const { return dir + "/" + name; }
};

void display_run(const display_fixture &f, void (*fn)());

// The frame address lcd0 reports (LCD_GET_FRAME) through an open descriptor.
uint8_t *display_frame(int lcd_fd);

}  // namespace korvex
