// sim_screen.h - korvex-sim's panel as a test reads it: screenshots through the control socket
// and bounded waits on them. A wait costs the host little beside the instrument: a picture
// equal to the one before is not decoded again, and the next is asked for a pause later; a
// picture that changed is looked at at once, so a screen shown briefly is not missed for a
// pause.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include "png_read.h"
#include "sim_test_util.h"

constexpr useconds_t SIM_SAME_SHOT_PAUSE_US = 50000;

struct sim_screen {
    std::string dir;   // the two files the screenshots go to, in turn
    int shots = 0;

    explicit sim_screen(const std::string &folder) : dir(folder) {}

    // The next screenshot's bytes, into keep when given (a picture left for a person to see).
    std::string shot_bytes(sim_control_conn &ctl, const std::string &keep = "") {
        std::string file = keep.empty() ? dir + "/shot" + std::to_string(shots++ % 2) + ".png" : keep;
        EXPECT_EQ(ctl.ask("screenshot " + file), "ok");
        return sim_file_read(file);
    }
    png_image shot(sim_control_conn &ctl, const std::string &keep = "") {
        return png_read(shot_bytes(ctl, keep));
    }
    // Screenshots until pred holds for one; false when it has not by ms. The last picture
    // looked at goes to last when given.
    template <typename P>
    bool until(sim_control_conn &ctl, P pred, int ms = SIM_WAIT_MS, png_image *last = nullptr) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::string seen;
        bool first = true;
        while (std::chrono::steady_clock::now() < end) {
            std::string bytes = shot_bytes(ctl);
            if (!first && bytes == seen) {
                usleep(SIM_SAME_SHOT_PAUSE_US);
                continue;
            }
            first = false;
            seen = bytes;
            png_image p = png_read(bytes);
            bool holds = pred(p);
            if (last)
                *last = p;
            if (holds)
                return true;
        }
        return false;
    }
};

// How many pixels of the box [x0, x1) x [y0, y1) are of colour ink (0 for a picture not read).
inline int sim_pixels_of(const png_image &p, uint32_t ink, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && p.error.empty(); y++)
        for (int x = x0; x < x1; x++)
            n += p.pixel(x, y) == ink;
    return n;
}
