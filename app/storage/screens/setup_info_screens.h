// setup_info_screens.h - the two read-only pages of the setup position: the information page
// (63: firmware and co-processor releases, hardware numbers, date and time format, buzzer,
// serial number) and the setup summary (64: backlight and power-off delays, language). Their
// labels come from the language folder's "setupv1.rc" and "setupv2.rc", the language names
// from "/mnt/share/locale/lang_view.rc"; built-in English texts stand in for missing files.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"

namespace korvex {

// The release numbers of a build identifier "Ma<project>v<version>r<release>b<build>_".
struct setup_release {
    int version, release, build;
};
// The release of the build identifier that is the first text field of the file at path; the
// values of a missing file (0, 2, 0) when it does not open or its text does not scan.
setup_release setup_read_build_release(const char *path);
// The release of a build identifier text; false (out unchanged) when the text does not begin
// with "Ma" and the four numbers.
bool setup_scan_release(const char *text, setup_release *out);

extern gui_widget *const setup_info_list[];
extern const uint32_t SETUP_INFO_COUNT;
extern gui_widget *const setup_summary_list[];
extern const uint32_t SETUP_SUMMARY_COUNT;
int setup_info_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_summary_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                         uint32_t count);

}  // namespace korvex
