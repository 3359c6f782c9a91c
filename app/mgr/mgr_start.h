// mgr_start.h - mgrd's start-up: the state record and loop context built, the setup and the
// results memory loaded, the start screen, the co-processor identified, the R8C register
// device stacked, then the screen loop; and the small helpers it shares: the R8C reset line,
// the identification files, the start screen and the BMP helpers.
//
// Process-wide values live here for the whole run: mgr_state_ref for the code that has no
// context, the byte copies of the memory mode and sort order, and the one current test
// record. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"

namespace korvex {

extern mgr_state *mgr_state_ref;   // the state record of this run
extern test_record mgr_record;     // the current test record (mgr_state.cur_record)

// The three start pictures (320 x 240): for an RCD type-B board value 0, 1, and any other;
// the third is also the power-off screen's background.
extern const gui_image mgr_start_pictures[3];
const gui_image *mgr_start_picture(int rcdb);

constexpr const char *MGR_RCDB_PRES_PATH = "/etc/.rcdb_pres";
constexpr const char *MGR_IDM16C_PATH = "/var/.idm16c";
constexpr const char *MGR_IDARM7_PATH = "/var/.idarm7";
constexpr const char *MGR_BUILD_PATH = "/usr/etc/.build";
constexpr const char *MGR_SERIAL_PATH = "/etc/.s_num";
constexpr const char *MGR_KEY_CFG_PATH = "/etc/key.cfg";
constexpr int IDARM7_SIZE = 42;
constexpr int IDARM7_SOFT_SIZE = 38;

// Writes a formatted text to log_fd while setup_values.dbg is set (nothing without a log).
// The caller runs mgr_log_guard where the log may have grown past its bound.
void mgr_log(const mgr_state *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Drives port line PC1 (the R8C's reset) directly: low for a non-zero level, high for 0.
void mgr_r8c_reset_line(int level);
// Writes "/var/.idarm7": 0, or -1 when "/usr/etc/.build" does not open or fewer than 42
// bytes were written.
int mgr_write_idarm7();
// Asks the co-processor for its identification (up to 50 rounds of 40 ms) and keeps the RCD
// type-B board flag it gives in rcdb_board, "/var/.idm16c" and "/etc/.rcdb_pres".
void mgr_read_m16c_ident(gui_ctx *ctx);
// The version text of the start screen from the first line of the build text ("" when there
// is none): 1 for a debug build (version 99, release above 89), else 0. At least 32 bytes.
int mgr_version_text(const char *build_line, char *out, int size);
// Draws the start screen: the picture of rcdb, the serial number and the version.
void mgr_splash(int rcdb);
// The first 54 bytes of a BMP file: 0, or -1 when it cannot be read.
int mgr_read_bmp_header(const char *path, uint8_t header[GUI_BMP_HEADER]);
// Draws a BMP file centred in the box when it is strictly smaller than the box. -1 when its
// header cannot be read, else 0 (drawn or not). No refresh.
int mgr_draw_bmp_centered(const char *path, int x, int y, int w, int h);
// mgr_draw_bmp_centered in the whole screen, then an LCD refresh.
void mgr_draw_fullscreen_bmp(const char *path);

}  // namespace korvex
