// panel_bench.cpp - the panel page's figures, on a korvex-sim whose korvex-app is the probe
// image (tests/system/probe_image.cpp):
//
// 1. The delay from an LCD change to a page holding the new picture: the probe repaints the
//    panel (alternately its "draw" picture and white) while a client waits on the page's view
//    as the page does and fetches each new picture. Printed beside the frame interval (the
//    pump's 1/SIM_PANEL_FPS) and the console's own round trip for a command that draws
//    nothing, which the change's command also pays; then the same for changes that come after
//    the view stood still long enough for the pump to slow to SIM_PANEL_IDLE_FPS.
// 2. korvex-sim's host CPU share with one page open and an idle instrument, beside the same
//    without a page, and the image's. The page is Debian's headless Chromium on the panel
//    page when it is installed, else the same waiting client. Goal: korvex-sim under 5 % of a
//    core with the page open.
//
// Times are wall-clock (the page is a real-time view); CPU shares are the processes' user and
// system time over a wall-clock window, so a busy machine lengthens nothing but the run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "http_test_client.h"
#include "png_read.h"
#include "sim_panel.h"
#include "sim_test_util.h"

namespace {

constexpr int ROUNDS = 20;
constexpr int STILL_ROUNDS = 5;
constexpr int STILL_S = 3;   // longer than the pump stays at its full rate after a change
constexpr int IDLE_WINDOW_S = 20;
// Long enough for the page to load and for the emulator to translate the server's code paths.
constexpr int PAGE_SETTLE_S = 10;
const std::string PROMPT = "probe> ";

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A client that behaves as the page: waits for each newer view, fetches each new picture, and
// notes when it holds it with the colour of its first pixel.
struct page_client {
    int port;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable got;
    std::vector<std::pair<double, uint32_t>> pictures;   // (when held, pixel (0, 0))
    std::thread t;

    void run() {
        std::string seq, frame;
        while (!stop) {
            http_reply v = http_get(port, seq.empty() ? "/view" : "/view?after=" + seq);
            if (v.status != 200 && v.status != 204)
                return;
            if (v.status == 204)
                continue;
            seq = field(v.body, "seq");
            std::string f = field(v.body, "frame");
            if (f == frame)
                continue;
            frame = f;
            png_image p = png_read(http_get(port, "/lcd.png?frame=" + f).body);
            if (!p.error.empty())
                continue;
            std::lock_guard<std::mutex> lk(m);
            pictures.push_back({now_ms(), p.pixel(0, 0)});
            got.notify_all();
        }
    }
    static std::string field(const std::string &json, const std::string &name) {
        size_t at = json.find("\"" + name + "\":");
        if (at == std::string::npos)
            return "";
        at += name.size() + 3;
        return json.substr(at, json.find_first_of(",}", at) - at);
    }
    // When the client came to hold a picture whose first pixel is rgb, taken after since;
    // -1 when none came within the bound.
    double wait_for(uint32_t rgb, double since) {
        std::unique_lock<std::mutex> lk(m);
        double found = -1;
        got.wait_for(lk, std::chrono::milliseconds(SIM_WAIT_MS), [&] {
            for (auto &p : pictures)
                if (p.first >= since && p.second == rgb)
                    found = p.first;
            return found >= 0;
        });
        return found;
    }
};

// User and system time of a process in seconds (0 when it is gone).
double cpu_s(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; i++)   // fields 3 to 13, then utime (14) and stime (15)
        rest >> skip;
    unsigned long long user = 0, sys = 0;
    rest >> user >> sys;
    return (double)(user + sys) / (double)sysconf(_SC_CLK_TCK);
}

pid_t child_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                    "/children");
    pid_t child = 0;
    f >> child;
    return child;
}

// Shares of a core used by korvex-sim and by the image over the idle window.
void idle_shares(pid_t sim, pid_t image, double *sim_share, double *image_share) {
    double s0 = cpu_s(sim), i0 = cpu_s(image), t0 = now_ms();
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_WINDOW_S));
    double wall = (now_ms() - t0) / 1000;
    *sim_share = (cpu_s(sim) - s0) / wall;
    *image_share = (cpu_s(image) - i0) / wall;
}

// Headless Chromium on url in its own process group, or 0 when it is not installed.
pid_t chromium_open(const std::string &url, const std::string &profile) {
    if (access("/usr/bin/chromium", X_OK) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        std::string dir = "--user-data-dir=" + profile;
        execl("/usr/bin/chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu",
              "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", dir.c_str(), url.c_str(),
              (char *)nullptr);
        _exit(127);
    }
    return pid;
}

void chromium_close(pid_t pid) {
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main() {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state, "--app", PROBE_IMAGE, "--boot", SIM_TEST_BOOT, "--panel", "0"});
    const std::string said = "panel page http://127.0.0.1:";
    if (!sim.wait_said("korvex-app starts") || sim.said.find(said) == std::string::npos) {
        fprintf(stderr, "korvex-sim did not start:\n%s", sim.said.c_str());
        return 1;
    }
    int port = atoi(sim.said.c_str() + sim.said.find(said) + said.size());
    sim_console_conn con(state);
    std::string out;
    if (!con.wait_for(PROMPT) || !con.command("draw", PROMPT, &out)) {
        fprintf(stderr, "the probe does not answer:\n%s", con.transcript.c_str());
        return 1;
    }

    // 1. An LCD change to the page.
    page_client page;
    page.port = port;
    page.t = std::thread([&] { page.run(); });
    double reference = 1e30;
    std::vector<double> delays, after_answer, still;
    for (int i = 0; i < ROUNDS + STILL_ROUNDS; i++) {
        double t0 = now_ms();
        con.command("hello", PROMPT, &out);
        reference = std::min(reference, now_ms() - t0);
        if (i >= ROUNDS)
            std::this_thread::sleep_for(std::chrono::seconds(STILL_S));
        bool white = i % 2 == 0;
        t0 = now_ms();
        if (!con.command(white ? "white" : "draw", PROMPT, &out))
            break;
        double answered = now_ms();
        double held = page.wait_for(white ? 0xFFFFFFu : 0xFF0000u, t0);
        if (held < 0) {
            fprintf(stderr, "the page never held picture %d\n", i);
            break;
        }
        if (i >= ROUNDS) {
            still.push_back(held - answered);
            continue;
        }
        delays.push_back(held - t0);
        after_answer.push_back(held - answered);
    }
    page.stop = true;
    sim_control_conn ctl(state);
    ctl.ask("switch 2");   // a change, which ends the client's wait
    page.t.join();
    if (delays.empty())
        return 1;
    std::sort(delays.begin(), delays.end());
    double mean = 0, answer_mean = 0;
    for (size_t i = 0; i < delays.size(); i++) {
        mean += delays[i] / (double)delays.size();
        answer_mean += after_answer[i] / (double)delays.size();
    }
    printf("LCD change to the page holding it, over %zu changes:\n", delays.size());
    printf("  from the command that changes it: mean %.1f ms, median %.1f ms, max %.1f ms\n",
           mean, delays[delays.size() / 2], delays.back());
    printf("  from the change's answer on the console: mean %.1f ms\n", answer_mean);
    printf("  reference: frame interval %d ms; console round trip of a command that draws "
           "nothing %.1f ms\n", 1000 / SIM_PANEL_FPS, reference);
    double still_mean = 0;
    for (double d : still)
        still_mean += d / (double)still.size();
    printf("  after the view stood still %d s (frame interval %d ms then): mean %.1f ms from "
           "the change's answer, over %zu changes\n", STILL_S, 1000 / SIM_PANEL_IDLE_FPS,
           still_mean, still.size());

    // 2. The idle instrument with and without a page.
    pid_t image = child_of(sim.pid);
    double sim_none, image_none, sim_page, image_page;
    idle_shares(sim.pid, image, &sim_none, &image_none);
    pid_t browser = chromium_open("http://127.0.0.1:" + std::to_string(port) + "/",
                                  tmp.path + "/chromium");
    page_client fallback;
    fallback.port = port;
    if (!browser)
        fallback.t = std::thread([&] { fallback.run(); });
    std::this_thread::sleep_for(std::chrono::seconds(PAGE_SETTLE_S));
    idle_shares(sim.pid, image, &sim_page, &image_page);
    chromium_close(browser);
    if (!browser) {
        fallback.stop = true;
        ctl.ask("switch 3");
        fallback.t.join();
    }
    printf("host CPU share of a core, idle instrument, %d s each%s:\n", IDLE_WINDOW_S,
           KORVEX_I386_RUNNER[0] ? " (32-bit programs under qemu-i386)" : "");
    printf("  korvex-sim: %.2f %% with one page open (%s), %.2f %% without (goal: under 5 %%)\n",
           100 * sim_page, browser ? "headless Chromium" : "a client as the page",
           100 * sim_none);
    printf("  the image:  %.2f %% with the page open, %.2f %% without\n", 100 * image_page,
           100 * image_none);
    return 0;
}
