// The panel picture shared with korvex-sim's panel page: what the control command "frame"
// writes into the shared memory file and answers.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include "display_test_util.h"

namespace {

using display_panel_share = board_fixture;

// Static so its address stays fixed while the controller's frame address register points at it.
// Each test fills it before lcdc_show, and changing a single byte is enough to make a picture new.
uint8_t s_frame[PANEL_WIDTH * PANEL_HEIGHT];

// Runs one control command line and hands back the answer text the command wrote into a buffer of
// CONTROL_ANSWER_MAX bytes.
std::string answer_of(const std::string &line) {
    char answer[CONTROL_ANSWER_MAX];
    control_run(line.c_str(), answer);
    return answer;
}

// korvex-sim's side of the shared picture: the memory file, mapped as korvex-sim maps it.
struct shared_picture {
    int fd = memfd_create("panel-test", MFD_CLOEXEC);
    uint8_t *map = nullptr;
    shared_picture() {
        // The file is sized to PANEL_SHARE_SIZE before it is mapped, because mapping past the end
        // of a shorter file gives no usable memory. If either step fails, map stays null and each
        // test stops at its ASSERT_NE.
        if (fd >= 0 && ftruncate(fd, (off_t)PANEL_SHARE_SIZE) == 0)
            map = (uint8_t *)mmap(nullptr, PANEL_SHARE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED,
                                  fd, 0);
    }
    ~shared_picture() {
        if (map)
            munmap(map, PANEL_SHARE_SIZE);
        close(fd);
    }
    // The first four bytes hold a write counter. The tests expect it even once a picture is whole
    // (2 after the first frame), and an odd value such as 5 stands for a write cut off partway.
    uint32_t count() const { return *(const uint32_t *)map; }
    // The bytes from PANEL_SHARE_RGB to the end are compared with lcdc_render's PANEL_WIDTH *
    // PANEL_HEIGHT * 3 bytes, so equality also requires that region to be exactly that long.
    std::vector<uint8_t> rgb() const {
        return std::vector<uint8_t>(map + PANEL_SHARE_RGB, map + PANEL_SHARE_SIZE);
    }
};

// A power-on of the board in dir with the shared picture handed over as korvex-sim hands it.
void power_on_with_picture(const std::string &dir, int fd) {
    cpu_reset();
    cpu_set_realtime(false);
    board_config cfg;
    cfg.state_dir = dir.c_str();
    cfg.panel_fd = fd;
    // An ASSERT in a void helper only returns from the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a failed init also stops the test.
    ASSERT_EQ(board_init(&cfg), 0);
}

// The reference image: what the LCD controller's own renderer draws for the current registers. err
// carries its reason when it fails.
std::vector<uint8_t> rendered() {
    std::vector<uint8_t> rgb(PANEL_WIDTH * PANEL_HEIGHT * 3);
    char err[128] = "";
    EXPECT_EQ(lcdc_render(rgb.data(), err, sizeof err), 0) << err;
    return rgb;
}

TEST_F(display_panel_share, frame_shares_the_panel_as_shown_and_counts_only_new_pictures) {
    shared_picture shared;
    ASSERT_NE(shared.map, nullptr);
    ASSERT_NO_FATAL_FAILURE(power_on_with_picture(dir, shared.fd));
    // Every pixel below uses palette index 9, so the whole picture takes this colour, and the
    // first RGB byte, the red channel, is expected to be full at 0xFF.
    hw_write32(LCDC_PALETTE + 4 * 9, 0x001F);   // red
    memset(s_frame, 9, sizeof s_frame);
    lcdc_show(s_frame, 135);
    EXPECT_EQ(answer_of("frame"), "ok frame 1 switch 5 supply off battery " +
                                      std::to_string(battery_get()));
    EXPECT_EQ(shared.count(), 2u) << "even: the picture is whole";
    EXPECT_EQ(shared.rgb(), rendered());
    EXPECT_EQ(shared.rgb()[0], 0xFF);

    // rfind(prefix, 0) == 0 is a starts-with test. Asking again with nothing changed keeps frame
    // 1.
    EXPECT_EQ(answer_of("frame").rfind("ok frame 1 ", 0), 0u) << "the same picture: no new frame";
    // Setting only the last pixel to index 0 makes the picture differ, so the frame number moves
    // to 2.
    s_frame[PANEL_WIDTH * PANEL_HEIGHT - 1] = 0;
    EXPECT_EQ(answer_of("frame").rfind("ok frame 2 ", 0), 0u);
    EXPECT_EQ(shared.rgb(), rendered());

    // Switch, supply and battery change only the reported fields after the frame number. The frame
    // number stays 2 because the picture is the same.
    ASSERT_EQ(answer_of("switch 7"), "ok");
    ASSERT_EQ(answer_of("supply on"), "ok");
    ASSERT_EQ(answer_of("battery 30"), "ok");
    EXPECT_EQ(answer_of("frame"), "ok frame 2 switch 7 supply on battery 30");
    EXPECT_EQ(answer_of("frame now"), "error: usage: frame");
}

TEST_F(display_panel_share, a_write_cut_off_or_a_new_power_on_gives_a_new_whole_frame) {
    shared_picture shared;
    ASSERT_NE(shared.map, nullptr);
    memset(s_frame, 0, sizeof s_frame);
    ASSERT_NO_FATAL_FAILURE(power_on_with_picture(dir, shared.fd));
    lcdc_show(s_frame, 135);
    ASSERT_EQ(answer_of("frame").rfind("ok frame 1 ", 0), 0u);
    *(uint32_t *)shared.map = 5;   // an image ended in the middle of writing
    EXPECT_EQ(answer_of("frame").rfind("ok frame 3 ", 0), 0u);
    EXPECT_EQ(shared.count(), 6u);
    // The controller is set up again after each power-on. Even though the picture is identical to
    // the last one, the first frame of this power-on counts as new.
    ASSERT_NO_FATAL_FAILURE(power_on_with_picture(dir, shared.fd));
    lcdc_show(s_frame, 135);
    EXPECT_EQ(answer_of("frame").rfind("ok frame 4 ", 0), 0u)
        << "a new image's first picture is new, whatever the last one showed";
}

TEST_F(display_panel_share, without_a_picture_to_share_or_to_show_frame_is_an_error) {
    // The fixture's own power-on was given no panel file, so there is nothing to share yet.
    EXPECT_EQ(answer_of("frame"), "error: no panel picture is shared");
    shared_picture shared;
    ASSERT_NO_FATAL_FAILURE(power_on_with_picture(dir, shared.fd));
    // The error quotes the unreadable address as eight hex digits, and the counter stays 0, so
    // nothing was written into the file.
    lcdc_show((const uint8_t *)(uintptr_t)0x00001000, 135);   // nothing mapped there
    std::string a = answer_of("frame");
    EXPECT_EQ(a, "error: the frame at 0x00001000 cannot be read");
    EXPECT_EQ(shared.count(), 0u) << "nothing written";
}

}  // namespace
