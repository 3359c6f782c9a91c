// The panel page served by korvex-sim, spoken to over HTTP as a browser would and as a hostile
// page or a careless client would: the page and the LCD load, the LCD is what a screenshot
// shows, the page's keys and switch reach the firmware as the control socket's do, its power,
// switch and supply controls act as the socket's commands, and whatever is not the page's own
// (another site's requests, unknown controls, file names, large bodies, crowds of clients) is
// refused and changes nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "http_test_client.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

const std::string PROMPT = "probe> ";
constexpr int PANEL_VIEWERS = 4;   // pages that may wait for a change at once

// The value of a field of the page's view (flat JSON of numbers, strings, true, false and
// null): a string's text ("on" for "on"), anything else as written ("7", "null").
std::string field(const std::string &json, const std::string &name) {
    size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos)
        return "<none>";
    at += name.size() + 3;
    if (json[at] != '"')
        return json.substr(at, json.find_first_of(",}", at) - at);
    std::string text;
    for (at++; at < json.size() && json[at] != '"'; at++)
        text += json[at] == '\\' ? json[++at] : json[at];   // the view escapes only " and \ here
    return text;
}

struct panel_page : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    int port = 0;
    std::unique_ptr<sim_console_conn> con;

    // korvex-sim with the probe as korvex-app and the page on a port the system picks; the
    // console session once the probe prompts.
    void start() {
        sim.start({"--state", state, "--app", PROBE_IMAGE, "--boot", SIM_TEST_BOOT, "--panel",
                   "0"});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        const std::string said = "panel page http://127.0.0.1:";
        size_t at = sim.said.find(said);
        ASSERT_NE(at, std::string::npos) << sim.said;
        port = atoi(sim.said.c_str() + at + said.size());
        ASSERT_GT(port, 0);
        con.reset(new sim_console_conn(state));
        ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
    }
    http_reply control(const std::string &line) { return http_post(port, "/control", line); }
    std::string view() { return http_get(port, "/view").body; }
};

TEST_F(panel_page, the_page_and_its_lcd_load_and_the_lcd_is_the_screenshot_pixel_for_pixel) {
    ASSERT_NO_FATAL_FAILURE(start());
    http_reply page = http_get(port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<title>Korvex panel</title>"), std::string::npos);
    EXPECT_NE(page.headers["content-security-policy"].find("default-src 'none'"),
              std::string::npos) << "the page may fetch nothing from elsewhere";

    std::string out;
    ASSERT_TRUE(con->command("draw", PROMPT, &out)) << out;
    ASSERT_EQ(out, "draw\r\ndrawn\r\n");
    http_reply lcd = http_get(port, "/lcd.png");
    sim_control_conn ctl(state);
    std::string file = tmp.path + "/shot.png";
    ASSERT_EQ(ctl.ask("screenshot " + file), "ok");
    png_image shot = png_read(sim_file_read(file));
    ASSERT_EQ(lcd.status, 200) << lcd.error;
    EXPECT_EQ(lcd.headers["content-type"], "image/png");
    png_image served = png_read(lcd.body);
    ASSERT_EQ(served.error, "");
    ASSERT_EQ(shot.error, "");
    EXPECT_EQ(served.width, 320);
    EXPECT_EQ(served.height, 240);
    EXPECT_TRUE(served.rgb == shot.rgb) << "the page's LCD differs from the screenshot";
    // Compressed: 230 KB of stored blocks at twenty pictures a second would choke a slow
    // forwarded link; the probe's picture of a few filled areas deflates to a few KiB.
    EXPECT_LT(lcd.body.size(), 16384u);
    EXPECT_EQ(served.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(served.pixel(319, 239), 0x0000FFu);

    std::string v = view();
    EXPECT_EQ(field(v, "frame"), lcd.headers["x-korvex-frame"]) << v;
    EXPECT_EQ(field(v, "on"), "true");
    EXPECT_EQ(field(v, "status"), "on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    http_reply again = http_get(port, "/lcd.png?frame=" + field(v, "frame"));
    EXPECT_EQ(again.body, lcd.body) << "the picture the view names";
}

TEST_F(panel_page, the_pages_keys_and_switch_reach_kb0_as_the_control_sockets_do) {
    ASSERT_NO_FATAL_FAILURE(start());
    sim_control_conn ctl(state);
    struct {
        const char *via;
        std::string switch_line, switch_byte;
    } cases[] = {{"page", "switch 11", "kb0 2f"}, {"socket", "switch 12", "kb0 2a"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.via);
        auto act = [&](const std::string &line) {
            if (std::string(c.via) == "socket")
                return ctl.ask(line);
            http_reply r = control(line);
            EXPECT_EQ(r.status, 200);
            return r.body.substr(0, r.body.find('\n'));
        };
        ASSERT_TRUE(con->type("keys 3\r"));
        ASSERT_TRUE(con->wait_for("\r\nkeys\r\n")) << con->transcript;
        EXPECT_EQ(act("key test press"), "ok");
        EXPECT_EQ(con->line(), "kb0 e4") << "TEST pressed";
        EXPECT_EQ(con->line(), "kb0 64") << "TEST released";
        EXPECT_EQ(act(c.switch_line), "ok");
        EXPECT_EQ(con->line(), c.switch_byte);
        ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript;
    }
}

TEST_F(panel_page, switch_supply_battery_and_power_act_as_the_socket_commands_do) {
    ASSERT_NO_FATAL_FAILURE(start());
    sim_control_conn ctl(state);
    struct {
        bool page;
        std::string line, name, value;
    } cases[] = {
        {true, "switch 7", "switch", "7"},      {false, "switch 9", "switch", "9"},
        {true, "supply on", "supply", "on"},    {false, "supply off", "supply", "off"},
        {true, "supply on", "supply", "on"},    {true, "battery 40", "battery", "40"},
        {false, "battery 65", "battery", "65"},
    };
    for (auto &c : cases) {
        std::string answer = c.page ? control(c.line).body : ctl.ask(c.line) + "\n";
        EXPECT_EQ(answer, "ok\n") << c.line;
        std::string v = view();
        EXPECT_EQ(field(v, c.name), c.value) << (c.page ? "page: " : "socket: ") << c.line << v;
    }

    struct {
        bool page;
        std::string line, status;
    } power[] = {
        {true, "power off", "ok off: switched off by \"power off\""},
        {true, "power on", "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)"},
        {false, "power off", "ok off: switched off by \"power off\""},
        {true, "power on boot", "ok on: korvex-boot"},
        {true, "power off", "ok off: switched off by \"power off\""},
    };
    for (auto &p : power) {
        http_reply r;
        if (p.page) {
            r = control(p.line);
            EXPECT_EQ(r.status, 200) << p.line << ": " << r.body;
        } else {
            EXPECT_EQ(ctl.ask(p.line).rfind("ok", 0), 0u) << p.line;
        }
        std::string status = ctl.ask("status");
        EXPECT_EQ(status.substr(0, p.status.size()), p.status) << p.line;
        std::string v = view();
        EXPECT_EQ(field(v, "status"), status.substr(3)) << v;
        EXPECT_EQ(field(v, "on"), status.rfind("ok on", 0) == 0 ? "true" : "false") << v;
    }
    http_reply dark = http_get(port, "/lcd.png");
    png_image off = png_read(dark.body);
    ASSERT_EQ(off.error, "");
    EXPECT_EQ(off.rgb, std::vector<uint8_t>(320 * 240 * 3, 0)) << "switched off, the panel is dark";
    EXPECT_EQ(control("key ok press").status, 409) << "no image takes the key";
}

// A browser keeps its connection alive: each control must reach korvex-sim at once, not when
// the browser's delayed ACK (40 ms) lets the answer's second write go. That stall holds up
// every answer alike; a loaded host slows some answers but not all of them: the fastest of 15
// is far below the stall when answers do not wait for ACKs, and above it when they do.
TEST_F(panel_page, controls_on_a_kept_alive_connection_take_milliseconds_not_the_ack_delay) {
    ASSERT_NO_FATAL_FAILURE(start());
    http_kept_alive conn(port);
    ASSERT_GE(conn.fd, 0);
    struct {
        const char *what;
        std::string line;
        int status;
    } cases[] = {{"korvex-sim's own answer", "power on", 409},
                 {"the image's answer", "switch ", 200}};
    for (auto &c : cases) {
        std::vector<long long> us;
        for (int i = 0; i < 15; i++) {
            std::string line = c.line == "switch " ? c.line + std::to_string(6 + i % 2) : c.line;
            auto t0 = std::chrono::steady_clock::now();
            http_reply r = conn.post("/control", line);
            auto t1 = std::chrono::steady_clock::now();
            ASSERT_EQ(r.status, c.status) << c.what << ": " << r.error << r.body;
            us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
        }
        std::sort(us.begin(), us.end());
        EXPECT_LT(us[0], 20000) << c.what << ": the fastest time in us, of "
                                << ::testing::PrintToString(us);
    }
}

// The switch is a mechanical part: it turns while the instrument is off, the page shows where
// it stands, and turning it away from OFF wakes the instrument as the board's wake-up input
// does; turning it elsewhere only moves it.
TEST_F(panel_page, the_switch_turns_while_off_and_leaving_off_switches_the_instrument_on) {
    ASSERT_NO_FATAL_FAILURE(start());
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power off"), "ok off");
    struct {
        bool page;
        std::string line, answer, status, position;
    } steps[] = {
        {true, "switch 1", "ok", "ok off", "1"},
        {false, "switch 19", "error: no switch position '19' (1 to 18)", "ok off", "1"},
        {false, "switch", "error: usage: switch N", "ok off", "1"},
        {false, "switch 1", "ok", "ok off", "1"},
        {true, "switch 3", "ok on: korvex-app", "ok on: korvex-app", "3"},
    };
    for (auto &st : steps) {
        std::string answer = st.page ? control(st.line).body : ctl.ask(st.line) + "\n";
        EXPECT_EQ(answer.substr(0, st.answer.size()), st.answer) << st.line;
        EXPECT_EQ(ctl.ask("status").substr(0, st.status.size()), st.status) << st.line;
        std::string v = view();
        EXPECT_EQ(field(v, "switch"), st.position) << st.line << ": " << v;
    }
    // The image reads the position the switch was turned to while off.
    ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript;
    ASSERT_EQ(ctl.ask("power off"), "ok off");
    EXPECT_EQ(ctl.ask("switch 7"), "ok") << "between measuring positions the switch only moves";
    EXPECT_EQ(ctl.ask("status").substr(0, 6), "ok off");
    EXPECT_EQ(field(view(), "switch"), "7");
}

// A page that closes while it waits for a change frees its place among the few that may wait
// at once: the next page is not turned away until the 20 s wait would have ended.
TEST_F(panel_page, a_page_closed_while_it_waits_frees_its_place_at_once) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::string seq = field(view(), "seq");
    std::string wait = "GET /view?after=" + seq + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                       std::to_string(port) + "\r\n\r\n";
    // A page in place waits: nothing comes back at once. false when it was answered (turned
    // away) or could not be asked; its connection is kept in fd otherwise.
    auto place = [&](int *fd) {
        *fd = http_connect(port);
        if (*fd < 0 || write(*fd, wait.data(), wait.size()) != (ssize_t)wait.size())
            return false;
        pollfd p{*fd, POLLIN, 0};
        if (poll(&p, 1, 300) == 0)
            return true;
        close(*fd);
        *fd = -1;
        return false;
    };
    std::vector<int> pages(PANEL_VIEWERS);
    for (int &fd : pages)
        ASSERT_TRUE(place(&fd));
    EXPECT_EQ(http_get(port, "/view?after=" + seq).status, 503) << "every place is taken";
    for (int fd : pages)
        close(fd);
    auto t0 = std::chrono::steady_clock::now();
    int fd = -1;
    while (!place(&fd) && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    }
    EXPECT_GE(fd, 0) << "the closed pages still hold their places";
    close(fd);
}

TEST_F(panel_page, requests_that_are_not_the_pages_own_are_refused_and_change_nothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::string p = std::to_string(port);
    std::string shot = tmp.path + "/stolen.png";
    auto post = [&](const std::string &host, const std::string &more, const std::string &body) {
        return "POST /control HTTP/1.1\r\n" + host + "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + more + "\r\n" + body;
    };
    std::string ours = "Host: 127.0.0.1:" + p + "\r\n";
    struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"a foreign host", post("Host: evil.example:" + p + "\r\n", "", "switch 8"), 403},
        {"a host name that resolves elsewhere", post("Host: 127.0.0.1.evil.example\r\n", "", "switch 8"), 403},
        {"the right address on no port", post("Host: 127.0.0.1\r\n", "", "switch 8"), 403},
        {"no host at all", post("", "", "switch 8"), 403},
        {"another site's page", post(ours, "Origin: http://evil.example\r\n", "switch 8"), 403},
        {"a page on another port", post(ours, "Origin: http://127.0.0.1:1\r\n", "switch 8"), 403},
        {"a page of no origin", post(ours, "Origin: null\r\n", "switch 8"), 403},
        {"a foreign host reading", "GET /lcd.png HTTP/1.1\r\nHost: evil.example:" + p +
                                       "\r\nConnection: close\r\n\r\n", 403},
        {"a file name", post(ours, "", "screenshot " + shot), 400},
        {"an unknown control", post(ours, "", "dance now"), 400},
        {"an empty line", post(ours, "", ""), 400},
        {"two lines in one", post(ours, "", "switch 8\nswitch 6"), 400},
        {"a control character", post(ours, "", "switch\t8"), 400},
        {"a line too long", post(ours, "", "key " + std::string(300, 'x') + " press"), 400},
        {"an unknown key", post(ours, "", "key nine press"), 409},
        {"no such position", post(ours, "", "switch 19"), 409},
        {"an oversized body", post(ours, "", "switch 8" + std::string(4096, ' ')), 413},
        {"an unknown page", "GET /etc/passwd HTTP/1.1\r\n" + ours + "Connection: close\r\n\r\n", 404},
        {"a walk up", "GET /../../etc/passwd HTTP/1.1\r\n" + ours + "Connection: close\r\n\r\n", 404},
        {"a control by GET", "GET /control HTTP/1.1\r\n" + ours + "Connection: close\r\n\r\n", 404},
        {"a bad view number", "GET /view?after=x HTTP/1.1\r\n" + ours + "Connection: close\r\n\r\n", 400},
        {"no request at all", "HELLO\r\n\r\n", 400},
    };
    for (auto &c : cases) {
        http_reply r = http_raw(port, c.request);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error << r.body;
        EXPECT_EQ(r.body.find("ok"), std::string::npos) << c.what;
    }
    std::string v = view();
    EXPECT_EQ(field(v, "switch"), "5") << "the switch never moved from a new instrument's loop "
                                          "position: " << v;
    struct stat st;
    EXPECT_NE(stat(shot.c_str(), &st), 0) << "a file was written for the page";
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(http_get(port, "/").status, 200);
}

TEST_F(panel_page, a_crowd_of_clients_and_pages_closed_mid_picture_are_harmless) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::string seq = field(view(), "seq");
    constexpr int CLIENTS = 40;
    std::vector<http_reply> replies(CLIENTS);
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < CLIENTS; i++)
        clients.emplace_back([&, i] {
            replies[i] = http_get(port, "/view?after=" + seq);
            answered++;
        });
    // The pages beyond the few that may wait are turned away at once; the rest wait for a
    // change, which the switch then makes.
    for (int n = 0; n < 200 && answered < CLIENTS - 4; n++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(answered.load(), CLIENTS - 4);
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("switch 8"), "ok");
    for (std::thread &t : clients)
        t.join();
    int refused = 0, told = 0;
    for (http_reply &r : replies) {
        if (r.status == 503)
            refused++;
        else if (r.status == 200 && field(r.body, "switch") == "8")
            told++;
        else
            ADD_FAILURE() << r.status << " " << r.error << r.body;
    }
    EXPECT_EQ(refused + told, CLIENTS);
    EXPECT_GE(told, 1);
    EXPECT_LE(told, 4);

    for (int i = 0; i < 10; i++) {   // pages closed while their picture is on its way
        int fd = http_connect(port);
        ASSERT_GE(fd, 0);
        std::string req = "GET /lcd.png HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\n\r\n";
        ASSERT_EQ(write(fd, req.data(), req.size()), (ssize_t)req.size());
        char b[100];
        EXPECT_GT(read(fd, b, sizeof b), 0);
        close(fd);
    }
    int idle = http_connect(port);   // and one that never says anything
    EXPECT_EQ(ctl.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    http_reply lcd = http_get(port, "/lcd.png");
    EXPECT_EQ(png_read(lcd.body).error, "");
    close(idle);
}

TEST(panel_page_command_line, the_page_is_served_on_the_loopback_address_only) {
    sim_temp_dir tmp;
    for (const char *bad : {"0.0.0.0", "0.0.0.0:3240", "127.0.0.1:3240", "::", "localhost",
                            "65536", "-1", "3240x", ""}) {
        sim_process sim;
        sim.start({"--state", tmp.path + "/state", "--off", "--panel", bad});
        EXPECT_EQ(sim.wait_exit(), 2) << bad;
        EXPECT_NE(sim.said.find("only ever served on 127.0.0.1"), std::string::npos) << sim.said;
    }
    sim_process off;
    off.start({"--state", tmp.path + "/state", "--off", "--panel", "off"});
    ASSERT_TRUE(off.wait_said("(try: socat")) << off.said;
    off.stop();
    EXPECT_EQ(off.said.find("panel page"), std::string::npos) << off.said;

    sim_process sim;
    sim.start({"--state", tmp.path + "/state", "--off", "--panel", "0"});
    ASSERT_TRUE(sim.wait_said("/ (open it in a browser)")) << sim.said;
    const std::string said = "panel page http://127.0.0.1:";
    int port = atoi(sim.said.c_str() + sim.said.find(said) + said.size());
    ASSERT_GT(port, 0);
    // Every socket listening on that port: its local address, from the kernel's table.
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::vector<std::string> listening;
    char port_hex[8];
    snprintf(port_hex, sizeof port_hex, ":%04X", port);
    while (std::getline(tcp, line)) {
        char local[64], remote[64], st[8];
        if (sscanf(line.c_str(), " %*d: %63s %63s %7s", local, remote, st) == 3 &&
            std::string(st) == "0A" && std::string(local).find(port_hex) == 8)
            listening.push_back(local);
    }
    EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + port_hex});
}

}  // namespace
