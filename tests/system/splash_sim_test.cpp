// The splash picture through korvex-sim: korvex-app boots, its start-up script runs
// "bmp usr/share/bmp/splsh.bmp", and a screenshot shows the picture on the panel (until the
// manager draws its start screen over it), pixel for pixel within the panel's colour depth,
// the file read by an independent BMP reader here.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "png_read.h"
#include "sim_test_util.h"

namespace {

const std::string APP_PROMPT = "mireth#3$ ";

// The colour of pixel (x, y) (from the top) of an uncompressed 4-bit BMP file stored bottom-up.
uint32_t bmp4_pixel(const std::string &b, int x, int y) {
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | (uint8_t)b[at + (size_t)i];
        return v;
    };
    uint32_t offset = le(10, 4), width = le(18, 4), height = le(22, 4);
    uint32_t row = (width * 4 + 31) / 32 * 4;
    uint8_t byte = (uint8_t)b[offset + (height - 1 - (uint32_t)y) * row + (uint32_t)x / 2];
    uint32_t index = x % 2 ? byte & 0x0F : byte >> 4;
    uint32_t entry = le(54 + 4 * index, 4);  // blue, green, red, 0
    return entry & 0xFFFFFF;
}

// Whether two colours agree within the panel's 5-bit channels.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if (d < -8 || d > 8)
            return false;
    }
    return true;
}

// The number of pixels of the screenshot that differ from the picture, and the first of them.
int differing(const png_image &shot, const std::string &bmp, int *first) {
    int differ = 0;
    *first = -1;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (!near(shot.pixel(x, y), bmp4_pixel(bmp, x, y)) && differ++ == 0)
                *first = y * 320 + x;
    return differ;
}

// The picture shows from the script's bmp step until the manager draws its own start screen,
// so the screenshots are taken from the image's start on until one shows it.
TEST(splash_sim, korvex_app_shows_the_splash_picture_while_it_starts) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    std::string bmp = sim_file_read(SPLASH_BMP);
    ASSERT_EQ(bmp.size(), 38518u) << SPLASH_BMP;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    std::string file = tmp.path + "/splash.png";
    int differ = -1, first = -1, shots = 0;
    png_image shot;
    for (; differ != 0 && shots < 2000; shots++) {
        ASSERT_EQ(ctl.ask("screenshot " + file), "ok");
        shot = png_read(sim_file_read(file));
        ASSERT_EQ(shot.error, "");
        differ = differing(shot, bmp, &first);
    }
    EXPECT_EQ(differ, 0) << "first at (" << first % 320 << ", " << first / 320 << "): "
                         << std::hex << shot.pixel(first % 320, first / 320) << " for "
                         << bmp4_pixel(bmp, first % 320, first / 320) << std::dec << " after "
                         << shots << " screenshots";

    ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript << sim.said;
    EXPECT_EQ(con.transcript.find("error: bmp"), std::string::npos) << con.transcript;
    EXPECT_EQ(con.transcript.find("error: xlcdd"), std::string::npos) << con.transcript;
}

}  // namespace
