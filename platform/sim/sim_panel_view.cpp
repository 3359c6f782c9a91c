// sim_panel_view.cpp - what the panel page shows: the LCD picture and the instrument's state,
// kept up to date while a page watches.
//
// The view is published under a sequence number that grows with every change. Pages wait for
// a number other than the one they have (panel_view_wait); while at least one waits, the pump
// refreshes the view SIM_PANEL_FPS times a second, and not at all while none waits. When
// nothing has changed and no control came for LIVELY_MS, it slows to SIM_PANEL_IDLE_FPS until
// the next change or control: waking costs an emulated host much more than asking. A
// refresh asks the image "frame" over the pump's own link; the image answers with its frame
// count, and only a new count makes the pump copy the shared picture, which becomes a new view
// only when it differs from the one shown. While no image runs, or the image gives no picture,
// the panel is dark and the switch shows the position kept in the state folder. korvex-sim's
// "status" is asked when the answer to "frame" differs from the last one (the power or the
// image changed, or the picture did) and else once a second, so an idle instrument costs one
// question a tick.
//
// Locking: refresh_m makes refreshes take turns and guards the copy of the picture; m guards
// the published view, the waiters and the stop flag. A refresh holds m only to publish.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>
#include "board_link.h"
#include "png.h"
#include "sim.h"
#include "sim_panel.h"

namespace {

constexpr size_t RGB_BYTES = (size_t)PANEL_SHARE_WIDTH * PANEL_SHARE_HEIGHT * 3;
constexpr int COPY_TRIES = 8;   // copies of a picture being rewritten before this refresh gives up
constexpr int STATUS_TICKS = SIM_PANEL_FPS;   // refreshes between two "status" at the most
constexpr long long LIVELY_MS = 2000;

struct view_state {
    std::string abs;                  // the state folder: the switch's position while off
    int share_fd = -1;
    const uint8_t *share = nullptr;   // the shared picture, mapped read-only
    panel_link *frames = nullptr;     // the pump's link: "status" and "frame"
    panel_link *commands = nullptr;   // the page's controls
    std::thread pump;
    // Under refresh_m.
    std::mutex refresh_m;
    uint32_t share_count = 0;         // the shared picture's frame count when last copied;
                                      // odd (never a whole picture's): copy the next one
    std::vector<uint8_t> rgb;         // the picture of the view
    std::string last_frame;           // the last answer to "frame"
    std::string last_status;          // the last answer to "status"; empty: ask
    int status_age = 0;               // refreshes since "status" was asked
    // Under m.
    std::mutex m;
    std::condition_variable changed;  // a new view, or stopping
    std::condition_variable wanted;   // a page began to wait, or stopping
    panel_view view;
    std::shared_ptr<const std::string> png;   // the view's picture as a PNG file
    int viewers = 0;
    long long lively_until = 0;   // full rate until then (ms): a change or a control came
    bool stopping = false;
};
view_state s;

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::shared_ptr<const std::string> png_of(const std::vector<uint8_t> &rgb) {
    return std::make_shared<const std::string>(
        png_encode_rgb(PANEL_SHARE_WIDTH, PANEL_SHARE_HEIGHT, rgb.data()));
}

// Copies the shared picture whole into dst with its frame count. false when the image kept
// rewriting it (the next refresh tries again).
bool share_copy(uint8_t *dst, uint32_t *count) {
    const uint32_t *at = (const uint32_t *)s.share;
    for (int i = 0; i < COPY_TRIES; i++) {
        uint32_t before = __atomic_load_n(at, __ATOMIC_ACQUIRE);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        memcpy(dst, s.share + PANEL_SHARE_RGB, RGB_BYTES);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(at, __ATOMIC_RELAXED) == before) {
            *count = before;
            return true;
        }
    }
    return false;
}

// The image's answer to "frame" into next; whether it gave a picture.
bool take_frame_answer(const std::string &answer, panel_view *next) {
    unsigned frame;
    int position, battery;
    char supply[4];
    if (sscanf(answer.c_str(), "ok frame %u switch %d supply %3s battery %d", &frame, &position,
               supply, &battery) == 4) {
        next->position = position;
        next->supply = !strcmp(supply, "on");
        next->battery = battery;
        next->note.clear();
        return true;
    }
    // No image: the switch stands where the state folder keeps it.
    next->position = sim_switch_kept(s.abs.c_str());
    next->supply = next->battery = -1;
    // Off is said by the status; any other refusal is the image's reason for a dark panel.
    next->note = answer == "error: no image is running" ? "" : answer;
    return false;
}

// Brings rgb up to the picture the answer announced (dark when none); whether it changed.
bool take_picture(bool given) {
    static std::vector<uint8_t> fresh(RGB_BYTES);
    if (!given) {
        fresh.assign(RGB_BYTES, 0);
        s.share_count = 1;
    } else {
        uint32_t count = 0;
        if (__atomic_load_n((const uint32_t *)s.share, __ATOMIC_ACQUIRE) == s.share_count)
            return false;
        if (!share_copy(fresh.data(), &count))
            return false;
        s.share_count = count;
    }
    if (fresh == s.rgb)
        return false;
    s.rgb = fresh;
    return true;
}

bool same_state(const panel_view &a, const panel_view &b) {
    return a.on == b.on && a.status == b.status && a.position == b.position &&
           a.supply == b.supply && a.battery == b.battery && a.note == b.note;
}

void refresh() {
    std::lock_guard<std::mutex> rk(s.refresh_m);
    std::string frame = panel_link_ask(s.frames, "frame");
    if (frame != s.last_frame || s.last_status.empty() || ++s.status_age >= STATUS_TICKS) {
        s.last_status = panel_link_ask(s.frames, "status");
        s.status_age = 0;
    }
    s.last_frame = frame;
    const std::string &status = s.last_status;
    panel_view next;
    {
        std::lock_guard<std::mutex> lk(s.m);
        next = s.view;
    }
    next.status = status.rfind("ok ", 0) == 0 ? status.substr(3) : status;
    next.on = status.rfind("ok on", 0) == 0;
    bool picture = take_picture(take_frame_answer(frame, &next));
    std::shared_ptr<const std::string> png = picture ? png_of(s.rgb) : nullptr;
    std::lock_guard<std::mutex> lk(s.m);
    if (!picture && same_state(next, s.view))
        return;
    if (picture) {
        next.frame = s.view.frame + 1;
        s.png = png;
    }
    next.seq = s.view.seq + 1;
    s.view = next;
    s.lively_until = now_ms() + LIVELY_MS;
    s.changed.notify_all();
}

void pump_main() {
    long long last = 0;
    std::unique_lock<std::mutex> lk(s.m);
    while (!s.stopping) {
        long long now = now_ms();
        long long due = last + 1000 / (now < s.lively_until ? SIM_PANEL_FPS : SIM_PANEL_IDLE_FPS);
        if (s.viewers == 0) {
            s.wanted.wait(lk);
        } else if (now < due) {
            s.wanted.wait_for(lk, std::chrono::milliseconds(due - now));
        } else {
            last = now;
            lk.unlock();
            refresh();
            lk.lock();
        }
    }
}

}  // namespace

int panel_view_open(const char *abs, int *share_fd) {
    int fd = memfd_create("korvex-panel", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)PANEL_SHARE_SIZE) != 0) {
        int e = errno;
        if (fd >= 0)
            close(fd);
        return -e;
    }
    void *p = mmap(nullptr, PANEL_SHARE_SIZE, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        int e = errno;
        close(fd);
        return -e;
    }
    s.abs = abs;
    s.share_fd = fd;
    s.share = (const uint8_t *)p;
    s.frames = panel_link_open(abs);
    s.commands = panel_link_open(abs);
    if (!s.frames || !s.commands) {
        panel_view_close();
        return -EMFILE;
    }
    s.rgb.assign(RGB_BYTES, 0);
    s.png = png_of(s.rgb);
    s.stopping = false;
    s.pump = std::thread(pump_main);
    *share_fd = fd;
    return 0;
}

void panel_view_stop() {
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.stopping = true;
        s.changed.notify_all();
        s.wanted.notify_all();
    }
    if (s.frames)
        panel_link_shut(s.frames);
    if (s.commands)
        panel_link_shut(s.commands);
}

void panel_view_close() {
    panel_view_stop();
    if (s.pump.joinable())
        s.pump.join();
    panel_link_close(s.frames);
    panel_link_close(s.commands);
    s.frames = s.commands = nullptr;
    if (s.share)
        munmap((void *)s.share, PANEL_SHARE_SIZE);
    if (s.share_fd >= 0)
        close(s.share_fd);
    s.share = nullptr;
    s.share_fd = -1;
}

panel_view panel_view_now() {
    refresh();
    std::lock_guard<std::mutex> lk(s.m);
    return s.view;
}

int panel_view_wait(uint32_t after, int wait_ms, const std::function<bool()> &gone,
                    panel_view *out) {
    std::unique_lock<std::mutex> lk(s.m);
    if (s.stopping)
        return -ESHUTDOWN;
    if (s.view.seq != after) {
        *out = s.view;
        return 1;
    }
    if (s.viewers == PANEL_VIEWER_MAX)
        return -EBUSY;
    s.viewers++;
    s.wanted.notify_all();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool changed = false, left = false;
    while (!changed && !left && std::chrono::steady_clock::now() < until) {
        auto slice = std::min(until, std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(PANEL_GONE_MS));
        changed = s.changed.wait_until(lk, slice,
                                       [after] { return s.stopping || s.view.seq != after; });
        if (!changed) {
            lk.unlock();
            left = gone();
            lk.lock();
        }
    }
    s.viewers--;
    if (s.stopping)
        return -ESHUTDOWN;
    if (left)
        return -ECONNRESET;
    if (!changed)
        return 0;
    *out = s.view;
    return 1;
}

std::shared_ptr<const std::string> panel_view_png(uint32_t *frame) {
    std::lock_guard<std::mutex> lk(s.m);
    *frame = s.view.frame;
    return s.png;
}

std::string panel_view_command(const std::string &line) {
    std::string answer = panel_link_ask(s.commands, line);
    std::lock_guard<std::mutex> lk(s.m);
    s.lively_until = now_ms() + LIVELY_MS;   // what the control does shows at the full rate
    s.wanted.notify_all();
    return answer;
}
