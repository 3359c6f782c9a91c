// The measurement engine through memd as at boot: the results of each type from the default
// scenario, within the manager's time allowances; the scenario changed at run time, faults,
// a silent co-processor, a spoilt check byte; the R8C's registers from the battery and its
// events.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "daemons/memd/memd.h"
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "mgr_test_util.h"
#include "outside.h"
#include "ulib/select.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgr_model_test = mgr_fixture;

// Timing and count of one run as seen by run(); a -1 in busy_ms or idle_ms means that status was
// never seen before the poll limit.
struct run_result {
    int busy_ms = -1;   // from the start to the status busy
    int idle_ms = -1;   // from the start to the status idle after it
    // Counts every read of the result address that returned more than zero bytes, including the
    // extra read made after the idle status.
    int blocks = 0;     // result blocks read
};

// One function as mgrd runs it: the parameter block, then {type, 1}; the status followed and
// the result block (at res, size bytes) read into out until the status goes idle.
run_result run(msr_type type, uint16_t prm, const void *block, int block_size, uint16_t res,
               void *out, int size, uint32_t max_ms = 60000) {
    mgr_state &s = g_state;
    // A null block skips the parameter write, as the identification runs call it with prm 0;
    // otherwise the parameters are written before the start block so the function starts with
    // them.
    if (block)
        mgr_block_write(s.mem_fd, prm, block, block_size);
    // startstop 1 starts the function; writing the same block with 0 stops the continuous ones, as
    // the insulation and acquisition code below does.
    prm_msrd start{(uint8_t)type, 1};
    mgr_block_write(s.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
    run_result r;
    // Times are whole milliseconds of cpu_now_ns since the start write, so busy_ms and idle_ms
    // include the time spent in the block reads, not just the mgr_wait ticks.
    uint64_t t0 = cpu_now_ns() / 1000000;
    // max_ms bounds the number of polls, each followed by a 1 ms wait, so the real time spent is
    // at least max_ms; functions that never go idle on their own, such as acquisition, end here
    // with idle_ms still -1 and out holding the last block read.
    for (uint32_t t = 0; t < max_ms; t++) {
        // Read before the status so that a result delivered in this tick is counted even when the
        // status read returns nothing.
        if (mgr_block_read(s.mem_fd, res, out, size) > 0)
            r.blocks++;
        res_msrd st;
        if (mgr_block_read(s.mem_fd, MGR_ADDR_RES_MSRD, &st, 1) > 0) {
            int ms = (int)(cpu_now_ns() / 1000000 - t0);
            if (st.msr_status == 1 && r.busy_ms < 0)
                r.busy_ms = ms;
            // Idle counts only after busy was seen, so an idle status left from before the start
            // cannot end the run at once.
            if (st.msr_status == 0 && r.busy_ms >= 0) {
                r.idle_ms = ms;
                // One more read picks up a result block that arrived with the idle status, so out
                // ends with the final result.
                if (mgr_block_read(s.mem_fd, res, out, size) > 0)
                    r.blocks++;
                return r;
            }
        }
        mgr_wait(1);
    }
    return r;
}

template <typename P, typename R>
run_result run(msr_type type, uint16_t prm, const P &block, uint16_t res, R *out,
               uint32_t max_ms = 60000) {
    // Sizes come from the types, so P and R must be the exact block structs exchanged at prm and
    // res.
    return run(type, prm, &block, sizeof block, res, out, sizeof *out, max_ms);
}

// memd must be running before mgr_open; each test that drives the manager calls this first inside
// its mgr_run body.
void start_road() {
    mgr_start_memd();
    mgr_open();
}

// The manager's allowance for what ran, in ms (its own deadline rule).
uint32_t allowance_ms(msr_type type) {
    // A zeroed state of its own, so computing a deadline leaves g_state untouched; only the fields
    // set here reach mgr_set_deadline.
    mgr_state s{};
    s.prm_msrd.msr_type = (uint8_t)type;
    // The loop block is copied because a loop run's allowance is judged from the loop block last
    // set in g_state, which the loop cases below write before each run.
    s.prm_loop = g_state.prm_loop;
    s.res_volt.freq = 50;
    uint32_t now = (uint32_t)time(nullptr);
    mgr_set_deadline(&s);
    // Both values are in time() seconds, so the allowance has whole-second resolution; a deadline
    // 4 s after now gives 4000 ms.
    return (s.msr_deadline - now) * 1000;
}

TEST_F(mgr_model_test, each_type_answers_from_the_default_scenario_within_its_allowance) {
    mgr_run(*this, [] {
        start_road();
        // the default setup's leads: 0.03 ohm each, compensated
        prm_ohm ohm{};
        // The compensation is the sum of both default leads, 2 x 0.03 ohm, so the reading carries
        // no lead resistance.
        ohm.iv_complead_ohm = 0.06f;
        res_ohm r_ohm{};
        // idle_ms is cast to unsigned, so a run that never went idle (-1) becomes 4294967295 and
        // fails the check instead of passing it.
        run_result r = run(msr_type::resistance, MGR_ADDR_PRM_OHM, ohm, MGR_ADDR_RES_OHM, &r_ohm);
        EXPECT_NEAR(r_ohm.rx, 0.15f, 1e-5);
        EXPECT_LT((uint32_t)r.idle_ms, allowance_ms(msr_type::resistance));

        prm_cont cont{};
        cont.iv_curent = 200;
        cont.iv_complead_cont = 0.06f;
        res_cont r_cont{};
        r = run(msr_type::continuity, MGR_ADDR_PRM_CONT, cont, MGR_ADDR_RES_CONT, &r_cont);
        EXPECT_NEAR(r_cont.rx, 0.15f, 1e-5);
        EXPECT_NEAR(r_cont.current, 0.2f, 1e-6);
        EXPECT_EQ(r_cont.error, 0);

        // CONT_POLAR_LEAD_CONT asks for the lead block instead of a reading; rcompl and rcomppe
        // each carry one lead's own 0.03 ohm.
        prm_cont lead{};
        lead.iv_polar = CONT_POLAR_LEAD_CONT;
        lead.iv_curent = 200;
        r = run(msr_type::continuity, MGR_ADDR_PRM_CONT, lead, MGR_ADDR_RES_CONT, &r_cont);
        EXPECT_NEAR(r_cont.rcompl, 0.03f, 1e-6) << "the lead-compensation block";
        EXPECT_NEAR(r_cont.rcomppe, 0.03f, 1e-6);

        // Expected results per loop function; Ik is the 230 V supply over the impedance that
        // function measures: 230 / 0.45 = 511.1 A for the L-PE loops, 230 / 0.30 = 766.7 A for the
        // line, 230 / 20 = 11.5 A for the earth's ra.
        struct {
            loop_function function;
            float zlpe, zln, ra, ik;
        } loops[] = {
            {loop_function::loop_high_current, 0.45f, 0.30f, 20, 230 / 0.45f},
            {loop_function::loop_low_current, 0.45f, 0.30f, 20, 230 / 0.45f},
            {loop_function::line, 0.45f, 0.30f, 20, 230 / 0.30f},
            {loop_function::earth_low_current, 0.45f, 0.30f, 20, 230 / 20.0f},
        };
        for (auto &l : loops) {
            // Built in g_state rather than a local because allowance_ms copies g_state.prm_loop,
            // so the deadline is judged for the same function that ran.
            g_state.prm_loop = prm_loop{};
            g_state.prm_loop.iv_function = (int16_t)l.function;
            g_state.prm_loop.iv_smoothvalue = 1;
            g_state.prm_loop.iv_complead_l = g_state.prm_loop.iv_complead_n = 0.03f;
            g_state.prm_loop.iv_complead_pe = 0.03f;
            res_loop lr{};
            r = run(msr_type::loop, MGR_ADDR_PRM_LOOP, g_state.prm_loop, MGR_ADDR_RES_LOOP, &lr);
            int f = (int)l.function;
            EXPECT_NEAR(lr.zlpe, l.zlpe, 1e-5) << f;
            EXPECT_NEAR(lr.zln, l.zln, 1e-5) << f;
            EXPECT_NEAR(lr.ra, l.ra, 1e-4) << f;
            EXPECT_NEAR(lr.ik, l.ik, 1e-2) << f;
            // rlpe equal to zlpe and a zero llpe show a loop with no inductance.
            EXPECT_FLOAT_EQ(lr.rlpe, lr.zlpe) << f << ": the default loop is resistive";
            EXPECT_EQ(lr.llpe, 0.0f) << f;
            EXPECT_LT((uint32_t)r.idle_ms, allowance_ms(msr_type::loop)) << f;
            EXPECT_GE(r.busy_ms, 0) << f;
            // Besides finishing within its allowance, each loop run must report busy within 70 ms
            // of the start.
            EXPECT_LE(r.busy_ms, 70) << f;
        }

        // Insulation reads on until it is stopped, settling as the insulation charges; then
        // its terminals discharge with R x C (250 Mohm x 0.05 uF: 12.5 s).
        prm_mohm mohm{};
        // Started by hand rather than through run(), because insulation stays busy until stopped
        // and run() would only return at its poll limit.
        mohm.iv_vtest = 3;  // 100 V
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MOHM, &mohm, sizeof mohm);
        prm_msrd ins{(uint8_t)msr_type::insulation, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &ins, sizeof ins);
        res_mohm early{}, late{};
        // Read at about 1.6 s and again 4 s later; the early reading must be under 80 % of the
        // late one, and the late one within 1 % of 250 Mohm.
        mgr_wait(1600);
        ASSERT_GT(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MOHM, &early, sizeof early), 0);
        mgr_wait(4000);
        ASSERT_GT(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MOHM, &late, sizeof late), 0);
        EXPECT_LT(early.rx, 0.8f * late.rx) << "the first readings are still settling";
        EXPECT_NEAR(late.rx, 250e6f, 2.5e6f);
        EXPECT_NEAR(late.vx, 100.0f, 1.0f);
        // 100 V over 250 Mohm gives 4e-7 A.
        EXPECT_FLOAT_EQ(late.ix, 100 / 250e6f);
        res_msrd busy{};
        mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MSRD, &busy, 1);
        EXPECT_EQ(busy.msr_status, 1) << "still measuring after 5 s";
        // Stop the insulation test; the 300 ms wait lets the stop take effect before acquisition
        // is started to watch the terminal voltage fall.
        ins.startstop = 0;
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &ins, sizeof ins);
        mgr_wait(300);
        // A zeroed acquisition block, whose results are read from the voltage block's vmeg fields.
        prm_acq acq{};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_ACQ, &acq, sizeof acq);
        prm_msrd mon{(uint8_t)msr_type::acquisition, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &mon, sizeof mon);
        mgr_wait(500);
        res_volt after{};
        ASSERT_GT(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_VOLT, &after, sizeof after), 0);
        // Read well under one R x C after the stop, so the terminals still hold most of the 100 V.
        EXPECT_GT(after.vmeg_moy, 90.0f) << "just after the test";
        EXPECT_EQ(after.vmeg_acdc, VOLT_CODE_DC);
        // 30 s is 2.4 x 12.5 s; e^-2.4 is about 0.091, so 100 V falls to about 9 V, under the 10 V
        // bound.
        mgr_wait(30000);
        ASSERT_GT(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_VOLT, &after, sizeof after), 0);
        EXPECT_LT(after.vmeg_moy, 10.0f) << "discharged after 2.4 R x C";
        // Stopped and given 300 ms so the earth run below does not find acquisition still running.
        mon.startstop = 0;
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &mon, sizeof mon);
        mgr_wait(300);

        prm_3p p3{};
        res_3p r_3p{};
        // A zeroed 3-pole block; re, rh and rs come straight from the default scenario.
        r = run(msr_type::earth_3p, MGR_ADDR_PRM_3P, p3, MGR_ADDR_RES_3P, &r_3p);
        EXPECT_FLOAT_EQ(r_3p.re, 25.0f);
        EXPECT_FLOAT_EQ(r_3p.rh, 1200.0f);
        EXPECT_FLOAT_EQ(r_3p.rs, 1000.0f);
        EXPECT_LT((uint32_t)r.idle_ms, allowance_ms(msr_type::earth_3p));

        // Cases for a 30 mA device: 0.030 and 0.150 A are 1 and 5 x the rating, the ramp's 0.021 A
        // is 0.7 x 0.030, and 0.015 A is half the rating.
        struct {
            uint8_t mode, proportion;
            float current, delay;
            int32_t warning;
        } rcds[] = {
            {2, 1, 0.030f, 0.025f, 2},    // trip time at x1: trips after 25 ms
            {2, 5, 0.150f, 0.025f, 2},    // x5
            {1, 1, 0.021f, 0.025f, 2},    // the ramp trips at 0.7 IΔn
            {3, 5, 0.015f, 0.0f, 1},      // no trip at IΔn / 2
        };
        for (auto &c : rcds) {
            prm_rcd rcd{};
            rcd.iv_ratedcurrent = 0.03f;
            rcd.iv_mode = c.mode;
            rcd.iv_currentproportion = c.proportion;
            res_rcd rr{};
            r = run(msr_type::rcd, MGR_ADDR_PRM_RCD, rcd, MGR_ADDR_RES_RCD, &rr);
            EXPECT_NEAR(rr.currentgenerated, c.current, 1e-6) << (int)c.mode;
            EXPECT_NEAR(rr.delay, c.delay, 1e-6) << (int)c.mode;
            EXPECT_EQ(rr.warning, c.warning) << (int)c.mode;
            EXPECT_LT((uint32_t)r.idle_ms, allowance_ms(msr_type::rcd)) << (int)c.mode;
        }

        // Sized from idm16c but read as raw bytes, since only byte 3 is checked.
        uint8_t id[sizeof(idm16c)];
        // prm 0 with a null block writes no parameters; identification ends on its own, and
        // exactly one block must arrive.
        r = run(msr_type::identification, 0, nullptr, 0, MGR_ADDR_IDM16C, id, sizeof id);
        EXPECT_EQ(r.blocks, 1);
        EXPECT_LT(r.idle_ms, 2000);
        EXPECT_EQ(id[3], 0) << "no RCD type-B board";
    });
}

// The acquisition blocks mgrd may read, fresh or not.
const uint16_t ACQ_BLOCKS[] = {MGR_ADDR_RES_VOLT, MGR_ADDR_RES_AMP, MGR_ADDR_RES_WATT,
                               MGR_ADDR_RES_FFT, MGR_ADDR_RES_CURVL, MGR_ADDR_RES_CURVN};

// Reads each acquisition block once and keeps the addresses whose read returned data; the tests
// rely on such a read taking the block, so a later call sees only blocks sent since. Every read
// asks for sizeof(res_curve) bytes into the one buffer.
std::vector<uint16_t> fresh_blocks() {
    std::vector<uint16_t> fresh;
    uint8_t buf[sizeof(res_curve)];
    for (uint16_t a : ACQ_BLOCKS)
        if (mgr_block_read(g_state.mem_fd, a, buf, sizeof buf) > 0)
            fresh.push_back(a);
    return fresh;
}

// Monitoring: the blocks of each acquisition sub-function every 200 ms until a stop.
TEST_F(mgr_model_test, monitoring_sends_the_blocks_of_its_sub_function_every_200_ms) {
    mgr_run(*this, [] {
        start_road();
        // Expected block sets per sub-function; power with trace_out 1 adds both curve blocks to
        // the power block.
        struct {
            acq_function function;
            uint8_t trace;
            std::vector<uint16_t> blocks;
        } cases[] = {
            {acq_function::voltage, 0, {MGR_ADDR_RES_VOLT}},
            {acq_function::phase_rotation, 0, {MGR_ADDR_RES_VOLT}},
            {acq_function::clamp_current, 0, {MGR_ADDR_RES_AMP}},
            {acq_function::power, 0, {MGR_ADDR_RES_WATT}},
            {acq_function::power, 1, {MGR_ADDR_RES_WATT, MGR_ADDR_RES_CURVL, MGR_ADDR_RES_CURVN}},
            {acq_function::voltage_harmonics, 0, {MGR_ADDR_RES_FFT}},
            {acq_function::current_harmonics, 0, {MGR_ADDR_RES_FFT}},
        };
        for (auto &c : cases) {
            int f = (int)c.function;
            prm_acq acq{};
            acq.iv_function = (uint8_t)c.function;
            acq.iv_trace_out = c.trace;
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_ACQ, &acq, sizeof acq);
            // The parameter block is written 5 ms before the start, so the first cycle already
            // runs this sub-function.
            mgr_wait(5);
            prm_msrd start{(uint8_t)msr_type::acquisition, 1};
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
            int arrivals = 0;
            // About one second of 10 ms polls: at one send every 200 ms this sees 5 sends, or 4 if
            // the first comes late; each poll that finds any fresh block counts as one arrival.
            for (int t = 0; t < 1000; t += 10) {
                auto fresh = fresh_blocks();
                if (!fresh.empty()) {
                    arrivals++;
                    // Both sides sorted, since fresh_blocks returns addresses in ACQ_BLOCKS order
                    // and each case lists its blocks in any order.
                    std::sort(fresh.begin(), fresh.end());
                    auto want = c.blocks;
                    std::sort(want.begin(), want.end());
                    EXPECT_EQ(fresh, want) << f;
                }
                mgr_wait(10);
            }
            EXPECT_GE(arrivals, 4) << f;
            EXPECT_LE(arrivals, 5) << f;
            prm_msrd stop{(uint8_t)msr_type::acquisition, 0};
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
            // 400 ms is two send periods, so a monitor still sending after the stop would leave a
            // fresh block here.
            mgr_wait(400);
            EXPECT_TRUE(fresh_blocks().empty()) << f << ": nothing after the stop";
        }
        // the values of the last blocks of each kind
        res_volt v{};
        res_amp a{};
        res_watt w{};
        res_curve l{};
        res_fft fft{};
        prm_acq acq{};
        struct {
            acq_function function;
            uint8_t trace;
            uint16_t addr;
            void *into;
            int size;
        } reads[] = {
            {acq_function::voltage, 0, MGR_ADDR_RES_VOLT, &v, sizeof v},
            {acq_function::clamp_current, 0, MGR_ADDR_RES_AMP, &a, sizeof a},
            {acq_function::power, 0, MGR_ADDR_RES_WATT, &w, sizeof w},
            {acq_function::power, 1, MGR_ADDR_RES_CURVL, &l, sizeof l},
            {acq_function::current_harmonics, 0, MGR_ADDR_RES_FFT, &fft, sizeof fft},
        };
        for (auto &rd : reads) {
            acq.iv_function = (uint8_t)rd.function;
            acq.iv_trace_out = rd.trace;
            // Limited to 300 polls because acquisition never goes idle by itself; into ends with
            // the last block read in that time.
            run_result res = run(msr_type::acquisition, MGR_ADDR_PRM_ACQ, &acq, sizeof acq,
                                 rd.addr, rd.into, rd.size, 300);
            EXPECT_GE(res.blocks, 1);
            prm_msrd stop{(uint8_t)msr_type::acquisition, 0};
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
            mgr_wait(300);
            // Drains any block sent around the stop so the next read does not take it for its own.
            fresh_blocks();
        }
        EXPECT_FLOAT_EQ(v.vln_rms, 230.0f);
        EXPECT_FLOAT_EQ(v.vlpe_rms, 230.0f);
        EXPECT_NEAR(v.vnpe_rms, 0.3f, 1e-6);
        EXPECT_FLOAT_EQ(v.freq, 50.0f);
        EXPECT_EQ(v.warning, 0);
        EXPECT_EQ(v.vln_acdc, VOLT_CODE_AC);
        EXPECT_FLOAT_EQ(a.i_rms, 5.0f);
        // 230 V x 5 A x 0.98 = 1127 W.
        EXPECT_NEAR(w.pwr_moy, 230 * 5 * 0.98f, 0.01f);
        EXPECT_FLOAT_EQ(w.cos_phi, 0.98f);
        // one period of signed samples, the largest at 127 about a quarter period in; with the
        // supply's 3 % of harmonics the peak is within a few percent of the sine's
        EXPECT_NEAR(l.v_max, 230 * std::sqrt(2.0f), 230 * std::sqrt(2.0f) * 0.05f);
        EXPECT_FLOAT_EQ(l.v_rms, 230.0f);
        int top = 0;
        // Index of the largest signed sample; on ties the first is kept.
        for (int k = 0; k < CURVE_SAMPLES; k++)
            top = (int8_t)l.y[k] > (int8_t)l.y[top] ? k : top;
        EXPECT_EQ((int8_t)l.y[top], 127);
        // With 64 taken as a quarter period and 192 as three quarters, one period spans 256
        // samples.
        EXPECT_NEAR(top, 64, 12) << "the peak a quarter period in";
        EXPECT_LT((int8_t)l.y[192], -115) << "the trough three quarters in";
        EXPECT_NEAR((int8_t)l.y[0], 0, 12) << "a period from its zero crossing";
        EXPECT_NEAR(fft.thd_f, 0.03f, 1e-6);
        // The root-sum-square of h[1] onward over h[0] must reproduce thd_f's 0.03.
        float sum = 0;
        for (int h = 1; h < FFT_HARMONICS; h++)
            sum += (float)fft.h[h] * fft.h[h];
        EXPECT_NEAR(std::sqrt(sum) / fft.h[0], 0.03f, 1e-3) << "the harmonics make the THD";
        // With 5 A in all and 3 % THD the fundamental carries 5 / sqrt(1 + 0.0009), about 4.9978
        // A; h[0] x coeff_to_RMS x sqrt(2) must give that.
        EXPECT_NEAR(fft.h[0] * fft.coeff_to_RMS * 1.4142135f, 5 / std::sqrt(1 + 0.03f * 0.03f),
                    1e-3)
            << "the fundamental of the clamp's current";
    });
}

// One acquisition block of sub-function f, read after a run of 300 ms and a stop.
template <typename R>
R acquire(acq_function f, uint16_t addr) {
    // The same sequence as the reads in the monitoring test: a short run, a stop, 300 ms, then a
    // drain so no block of this run reaches the next caller.
    prm_acq acq{};
    acq.iv_function = (uint8_t)f;
    R out{};
    run_result res = run(msr_type::acquisition, MGR_ADDR_PRM_ACQ, &acq, sizeof acq, addr, &out,
                         sizeof out, 300);
    EXPECT_GE(res.blocks, 1);
    prm_msrd stop{(uint8_t)msr_type::acquisition, 0};
    mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
    mgr_wait(300);
    fresh_blocks();
    return out;
}

TEST_F(mgr_model_test, a_three_phase_supply_gives_its_order_and_the_clamp_its_frequency) {
    mgr_run(*this, [] {
        start_road();
        char answer[CONTROL_ANSWER_MAX];
        // Before any phases key is set, phase_rotation reports order 0 and the single-phase
        // socket's 0.3 V N-PE.
        res_volt v = acquire<res_volt>(acq_function::phase_rotation, MGR_ADDR_RES_VOLT);
        EXPECT_EQ(v.info_phase, 0);
        EXPECT_NEAR(v.vnpe_rms, 0.3f, 1e-6) << "without phases.u the single-phase socket";
        struct { const char *order; uint8_t info; } cases[] = {{"reverse", 1}, {"direct", 0}};
        // phases.u stays set through both orders, so each terminal pair reads 400 V in each case.
        control_run("set phases.u 400", answer);
        ASSERT_STREQ(answer, "ok");
        for (auto &c : cases) {
            control_run((std::string("set phases.order ") + c.order).c_str(), answer);
            ASSERT_STREQ(answer, "ok");
            v = acquire<res_volt>(acq_function::phase_rotation, MGR_ADDR_RES_VOLT);
            EXPECT_EQ(v.info_phase, c.info) << c.order;
            EXPECT_FLOAT_EQ(v.vln_rms, 400.0f);
            EXPECT_FLOAT_EQ(v.vlpe_rms, 400.0f);
            EXPECT_FLOAT_EQ(v.vnpe_rms, 400.0f);
            EXPECT_EQ(v.warning, 0) << "three live terminals";
            EXPECT_FLOAT_EQ(v.freq, 50.0f);
        }
        // The clamp's frequency is set apart from the mains' 50 Hz; its current stays the default
        // 5 A.
        control_run("set clamp.hz 451", answer);
        ASSERT_STREQ(answer, "ok");
        res_amp a = acquire<res_amp>(acq_function::clamp_current, MGR_ADDR_RES_AMP);
        EXPECT_FLOAT_EQ(a.freq, 451.0f);
        EXPECT_FLOAT_EQ(a.i_rms, 5.0f);
    });
}

TEST_F(mgr_model_test, a_set_value_or_fault_word_shows_in_the_next_block_until_cleared) {
    mgr_run(*this, [] {
        start_road();
        // No lead compensation in this block, so the scenario's leads add to the loop in full.
        prm_loop p{};
        p.iv_function = (int16_t)loop_function::loop_high_current;
        // The cases run in order and each setting stays: 0.35 + 0.06 with both default leads, 0.38
        // once leads.pe is 0, 0.35 once leads.l is too; loop.l 0.001 gives sqrt(0.1225 + 0.0987) =
        // 0.4703; the fault words likewise persist until set back to 0.
        struct {
            const char *key, *value;
            float zlpe;
            int32_t error, warning;
        } cases[] = {
            {"loop.z", "0.35", 0.35f + 0.06f, 0, 0},  // the leads, not compensated
            {"leads.pe", "0", 0.35f + 0.03f, 0, 0},
            {"leads.l", "0", 0.35f, 0, 0},
            {"loop.l", "0.001", 0.4703149f, 0, 0},  // |0.35 + j2π50 x 0.001|
            {"loop.z", "0.35", 0.35f, 0, 0},     // a resistive loop again
            {"fault.res_loop.error", "0x400", 0.35f, 0x400, 0},
            {"fault.res_loop.warning", "3", 0.35f, 0x400, 3},
            {"fault.res_loop.error", "0", 0.35f, 0, 3},
        };
        for (auto &c : cases) {
            char err[120];
            // A nonzero return fails the case and prints what scenario_set left in err.
            ASSERT_EQ(scenario_set(c.key, c.value, err, sizeof err), 0) << err;
            res_loop r{};
            // Rerun for each case so its block reflects the scenario as it stands at that point.
            run(msr_type::loop, MGR_ADDR_PRM_LOOP, p, MGR_ADDR_RES_LOOP, &r);
            EXPECT_NEAR(r.zlpe, c.zlpe, 1e-5) << c.key;
            EXPECT_EQ(r.error, c.error) << c.key;
            EXPECT_EQ(r.warning, c.warning) << c.key;
        }
    });
}

// The line function: the L-N line as line.r + jwL of line.l, line.z a resistive line, the L and
// N leads added less their compensation, Ik the L-N voltage over it; the drop's block likewise.
TEST_F(mgr_model_test, the_line_answers_from_its_resistance_inductance_and_leads) {
    mgr_run(*this, [] {
        start_road();
        // The line function with each lead compensated by 0.03 ohm.
        prm_loop p{};
        p.iv_function = (int16_t)loop_function::line;
        p.iv_complead_l = p.iv_complead_n = p.iv_complead_pe = 0.03f;
        // The cases accumulate: line.l 0.001 gives sqrt(0.64 + 0.0987) = 0.8595; leads.n 0.13
        // exceeds its 0.03 compensation by 0.1, so 0.8 becomes 0.9; line.r 0.4 then gives 0.4 +
        // 0.1 = 0.5, the N lead's excess still kept.
        struct {
            const char *key, *value;
            float zln, rln, lln;
        } cases[] = {
            {"line.z", "0.8", 0.8f, 0.8f, 0},
            {"line.l", "0.001", 0.8594743f, 0.8f, 0.001f},  // |0.8 + j2π50 x 0.001|
            {"line.z", "0.8", 0.8f, 0.8f, 0},                 // resistive again
            {"leads.n", "0.13", 0.9f, 0.9f, 0},               // 0.1 ohm over its compensation
            {"line.r", "0.4", 0.5f, 0.5f, 0},
        };
        for (auto &c : cases) {
            char err[120];
            ASSERT_EQ(scenario_set(c.key, c.value, err, sizeof err), 0) << err;
            res_loop r{};
            run(msr_type::loop, MGR_ADDR_PRM_LOOP, p, MGR_ADDR_RES_LOOP, &r);
            EXPECT_NEAR(r.zln, c.zln, 1e-5) << c.key << " " << c.value;
            EXPECT_NEAR(r.rln, c.rln, 1e-5) << c.key;
            EXPECT_NEAR(r.lln, c.lln, 1e-7) << c.key;
            // Ik is 230 V over zln, e.g. 230 / 0.5 = 460 A in the last case.
            EXPECT_NEAR(r.ik, 230 / c.zln, 1e-2) << c.key;
        }
        // The same block with the drop measurement on and a 16 A rating; ov_Zline2 must equal the
        // last case's 0.5 ohm line.
        p.iv_dropout_meas = 1;
        p.iv_in = 16;
        res_dropout d{};
        run(msr_type::loop, MGR_ADDR_PRM_LOOP, p, MGR_ADDR_RES_DROPOUT, &d);
        EXPECT_NEAR(d.ov_Zline2, 0.5f, 1e-5) << "the drop's line is the same line";
    });
}

// The loop and line positions' lead block: each of the three leads from its own key, the
// continuity's and the earth's blocks from leads.r, the words from the fault keys.
TEST_F(mgr_model_test, the_loop_lead_block_answers_each_lead_and_the_fault_words) {
    mgr_run(*this, [] {
        start_road();
        char err[120];
        // Each loop lead and leads.r get distinct values, so a block taking one lead's value for
        // another would show.
        struct { const char *key, *value; } leads[] = {
            {"leads.pe", "0.2"}, {"leads.n", "0.1"}, {"leads.l", "0.25"}, {"leads.r", "0.04"}};
        for (auto &l : leads)
            ASSERT_EQ(scenario_set(l.key, l.value, err, sizeof err), 0) << err;
        // A fault set in one case stays for the later ones, so the warning case still reports
        // error 2.
        struct { uint8_t polar; const char *fault, *value; float pe, n, l; int32_t error, warning; } cases[] = {
            {CONT_POLAR_LEAD_LOOP, nullptr, nullptr, 0.2f, 0.1f, 0.25f, 0, 0},
            {CONT_POLAR_LEAD_CONT, nullptr, nullptr, 0.04f, 0.04f, 0.04f, 0, 0},
            {CONT_POLAR_LEAD_3P, nullptr, nullptr, 0.04f, 0.04f, 0.04f, 0, 0},
            {CONT_POLAR_LEAD_LOOP, "fault.res_cont.error", "2", 0.2f, 0.1f, 0.25f, 2, 0},
            {CONT_POLAR_LEAD_LOOP, "fault.res_cont.warning", "8", 0.2f, 0.1f, 0.25f, 2, 8},
        };
        for (auto &c : cases) {
            if (c.fault) {
                ASSERT_EQ(scenario_set(c.fault, c.value, err, sizeof err), 0) << err;
            }
            prm_cont lead{};
            lead.iv_polar = c.polar;
            res_cont r{};
            run(msr_type::continuity, MGR_ADDR_PRM_CONT, lead, MGR_ADDR_RES_CONT, &r);
            EXPECT_NEAR(r.rcomppe, c.pe, 1e-6) << (int)c.polar;
            EXPECT_NEAR(r.rcompn, c.n, 1e-6) << (int)c.polar;
            EXPECT_NEAR(r.rcompl, c.l, 1e-6) << (int)c.polar;
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.warning, c.warning);
        }
    });
}

TEST_F(mgr_model_test, a_silent_co_processor_answers_nothing_until_cleared) {
    mgr_run(*this, [] {
        start_road();
        char err[120];
        // While silent, run() sees neither a busy status nor any block in its 3000 polls.
        ASSERT_EQ(scenario_set("m16c.silent", "1", err, sizeof err), 0);
        prm_acq acq{};
        res_volt v{};
        run_result r = run(msr_type::acquisition, MGR_ADDR_PRM_ACQ, acq, MGR_ADDR_RES_VOLT, &v, 3000);
        EXPECT_EQ(r.busy_ms, -1);
        EXPECT_EQ(r.blocks, 0);
        // After clearing, the start is written again; 500 ms covers at least two 200 ms monitoring
        // periods.
        ASSERT_EQ(scenario_set("m16c.silent", "0", err, sizeof err), 0);
        prm_msrd start{(uint8_t)msr_type::acquisition, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
        mgr_wait(500);
        EXPECT_GT(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_VOLT, &v, sizeof v), 0)
            << "monitoring once it answers again";
    });
}

TEST_F(mgr_model_test, a_spoilt_check_byte_makes_memd_reset_the_co_processor_once) {
    mgr_run(*this, [] {
        start_road();
        char err[120];
        ASSERT_EQ(scenario_set("link.corrupt", "1", err, sizeof err), 0);
        // Both counters are taken before the spoilt exchange, so each difference counts only this
        // run.
        int starts = m16c_get_state().starts;
        uint32_t checks = memd_bad_crc_count;
        uint8_t id[sizeof(idm16c)];
        // 1500 polls give memd time to see the bad check byte and restart the co-processor; this
        // run's result is not checked.
        run(msr_type::identification, 0, nullptr, 0, MGR_ADDR_IDM16C, id, sizeof id, 1500);
        EXPECT_EQ(memd_bad_crc_count - checks, 1u);
        EXPECT_EQ(m16c_get_state().starts, starts + 1);
        char v[16];
        // The key reads back "0" after one use, so only one exchange is spoilt.
        scenario_get("link.corrupt", v, sizeof v);
        EXPECT_STREQ(v, "0") << "spent";
        // The full 60 s limit: after the restart identification must answer with its one block.
        run_result r = run(msr_type::identification, 0, nullptr, 0, MGR_ADDR_IDM16C, id, sizeof id);
        EXPECT_EQ(r.blocks, 1) << "the link works again";
    });
}

TEST_F(mgr_model_test, a_delayed_rcd_reports_its_waiting_seconds_before_its_result) {
    mgr_run(*this, [] {
        start_road();
        prm_rcd rcd{};
        rcd.iv_ratedcurrent = 0.03f;
        rcd.iv_mode = 2;
        rcd.iv_currentproportion = 1;
        // Mode 2 at x1 with a 3 s wait before the test itself.
        rcd.iv_tempo_type_s = 3;
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_RCD, &rcd, sizeof rcd);
        prm_msrd start{(uint8_t)msr_type::rcd, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
        std::vector<int> waited;
        res_rcd r{};
        // 20 s of 10 ms polls; blocks with zero current are waiting blocks whose tempo_type_s
        // counts the seconds passed, each read once, so the list must be exactly 1, 2, 3; r ends
        // holding the last block read, the result.
        for (int t = 0; t < 20000; t += 10) {
            if (mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_RCD, &r, sizeof r) > 0 &&
                r.currentgenerated == 0)
                waited.push_back(r.tempo_type_s);
            mgr_wait(10);
        }
        EXPECT_EQ(waited, (std::vector<int>{1, 2, 3}));
        EXPECT_NEAR(r.delay, 0.025f, 1e-6) << "then the result";
        EXPECT_EQ(r.tempo_type_s, 3);
    });
}

TEST_F(mgr_model_test, the_rcd_ramp_trips_inside_its_span_or_reports_no_trip) {
    mgr_run(*this, [] {
        start_road();
        char err[160];
        // rcd.re gives the fault voltage: 40 ohm x 0.03 A = 1.2 V, reported only when a loop
        // proportion is asked.
        ASSERT_EQ(scenario_set("rcd.re", "40", err, sizeof err), 0) << err;
        struct {
            const char *trip;
            uint8_t mode;
            float loop_proportion;
            float current, delay, uf;
            int32_t warning;
        } cases[] = {
            {"0.7", 1, 0, 0.021f, 0.025f, 0, 2},      // trips at 0.7 IΔn, no fault voltage asked
            {"0.7", 6, 0.4f, 0.021f, 0.025f, 1.2f, 2},  // type-B ramp, uf = 40 ohm x IΔn
            {"0.1", 1, 0, 0.006f, 0.025f, 0, 2},      // below the span: the first step trips
            {"1.5", 1, 0, 0.033f, 0, 0, 1},           // beyond the span: no trip at 1.1 IΔn
        };
        for (auto &c : cases) {
            ASSERT_EQ(scenario_set("rcd.trip", c.trip, err, sizeof err), 0) << err;
            prm_rcd rcd{};
            rcd.iv_ratedcurrent = 0.03f;
            rcd.iv_mode = c.mode;
            rcd.iv_currentproportion = 1;
            rcd.iv_loop_proportion = c.loop_proportion;
            res_rcd rr{};
            run(msr_type::rcd, MGR_ADDR_PRM_RCD, rcd, MGR_ADDR_RES_RCD, &rr);
            EXPECT_NEAR(rr.currentgenerated, c.current, 1e-6) << c.trip << " " << (int)c.mode;
            EXPECT_NEAR(rr.delay, c.delay, 1e-6) << c.trip;
            EXPECT_NEAR(rr.uf, c.uf, 1e-5) << c.trip;
            EXPECT_EQ(rr.warning, c.warning) << c.trip;
        }
    });
}

TEST_F(mgr_model_test, a_parameter_block_with_no_wait_ends_the_delayed_rcds_waiting_time) {
    mgr_run(*this, [] {
        start_road();
        prm_rcd rcd{};
        rcd.iv_ratedcurrent = 0.03f;
        rcd.iv_mode = 1;
        // A 30 s wait, ended through the parameter block after 4 s.
        rcd.iv_tempo_type_s = 30;
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_RCD, &rcd, sizeof rcd);
        prm_msrd start{(uint8_t)msr_type::rcd, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
        res_rcd r{};
        int last_wait = 0, t = 0;
        // Up to 60 s of 10 ms polls, ending at the first block with a nonzero current, which is
        // the result.
        for (; t < 60000; t += 10) {
            if (mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_RCD, &r, sizeof r) > 0) {
                if (r.currentgenerated != 0)
                    break;
                last_wait = r.tempo_type_s;
                // Rewritten for each block showing 4; the block with a wait of 0 must end the wait
                // with no fifth second counted.
                if (last_wait == 4) {  // the user ends the wait: the block again, wait 0
                    rcd.iv_tempo_type_s = 0;
                    mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_RCD, &rcd, sizeof rcd);
                }
            }
            mgr_wait(10);
        }
        EXPECT_EQ(last_wait, 4) << "no second counted after the block";
        // t counts 10 ms per poll and so underestimates real time, but 15 000 still separates an
        // ended wait from a full 30 s one.
        EXPECT_LT(t, 15000) << "the test ran at once: 4 s of waiting and 6 s of ramp, not 36 s";
        EXPECT_NEAR(r.currentgenerated, 0.021f, 1e-6);
        EXPECT_NEAR(r.delay, 0.025f, 1e-6);
    });
}

TEST_F(mgr_model_test, the_terminals_are_judged_from_the_three_voltages) {
    mgr_run(*this, [] {
        start_road();
        // Each case sets all three mains voltages; the warning word is compared as a whole value.
        struct {
            const char *uln, *ulpe, *unpe;
            int32_t warning;
        } cases[] = {
            {"230", "230", "0.3", 0},
            {"230", "0.5", "230", 0x801},          // L and N reversed
            {"0.5", "230", "0.2", 0x404},          // N missing: L-PE only
            {"230", "0.4", "0.3", 0xC08},          // PE missing: two wires
            {"0", "0", "0", 0x0E},                 // nothing connected
        };
        for (auto &c : cases) {
            char err[120];
            ASSERT_EQ(scenario_set("mains.uln", c.uln, err, sizeof err), 0);
            ASSERT_EQ(scenario_set("mains.ulpe", c.ulpe, err, sizeof err), 0);
            ASSERT_EQ(scenario_set("mains.unpe", c.unpe, err, sizeof err), 0);
            prm_acq acq{};
            res_volt v{};
            // A 300 ms run, 300 ms more, then one read, so the block checked was sent after the
            // new voltages took effect.
            run(msr_type::acquisition, MGR_ADDR_PRM_ACQ, acq, MGR_ADDR_RES_VOLT, &v, 300);
            mgr_wait(300);
            mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_VOLT, &v, sizeof v);
            EXPECT_EQ(v.warning, c.warning) << c.uln << " " << c.ulpe << " " << c.unpe;
            prm_msrd stop{(uint8_t)msr_type::acquisition, 0};
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
            // Stop and 50 ms before the next case changes the voltages.
            mgr_wait(50);
        }
    });
}

TEST_F(mgr_model_test, a_dead_circuit_reads_0_v_and_flags_only_a_missing_n_lead) {
    mgr_run(*this, [] {
        start_road();
        // circuit.dead decides whether L-PE reads 0 or 230 V; the warning follows term.n alone,
        // set only when it is 0.
        struct { const char *dead, *n; float ulpe; int32_t warning; } cases[] = {
            {"1", "1", 0, 0}, {"1", "0", 0, 0x4}, {"0", "0", 230, 0x4}, {"0", "1", 230, 0}};
        for (auto &c : cases) {
            char err[120];
            ASSERT_EQ(scenario_set("circuit.dead", c.dead, err, sizeof err), 0);
            ASSERT_EQ(scenario_set("term.n", c.n, err, sizeof err), 0);
            prm_acq acq{};
            res_volt v{};
            run(msr_type::acquisition, MGR_ADDR_PRM_ACQ, acq, MGR_ADDR_RES_VOLT, &v, 300);
            mgr_wait(300);
            mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_VOLT, &v, sizeof v);
            EXPECT_EQ(v.warning, c.warning) << c.dead << " " << c.n;
            EXPECT_FLOAT_EQ(v.vlpe_rms, c.ulpe) << c.dead;
            prm_msrd stop{(uint8_t)msr_type::acquisition, 0};
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
            mgr_wait(50);
        }
    });
}

TEST_F(mgr_model_test, continuity_reads_r_plus_and_r_minus_by_polarity) {
    mgr_run(*this, [] {
        start_road();
        char err[120];
        // R+ and R- set apart, 1.5 and 1.8 ohm.
        ASSERT_EQ(scenario_set("continuity.r", "1.5", err, sizeof err), 0);
        ASSERT_EQ(scenario_set("continuity.rm", "1.8", err, sizeof err), 0);
        // Polarity 1 reads R+, 0 and 2 read R-; rxp and rxm both come back whatever the polarity.
        struct { uint8_t polar; float rx; } cases[] = {{1, 1.5f}, {0, 1.8f}, {2, 1.8f}};
        for (auto &c : cases) {
            prm_cont p{};
            p.iv_polar = c.polar;
            p.iv_curent = 200;
            p.iv_complead_cont = 0.06f;  // the default leads, compensated
            res_cont r{};
            run(msr_type::continuity, MGR_ADDR_PRM_CONT, p, MGR_ADDR_RES_CONT, &r);
            EXPECT_NEAR(r.rx, c.rx, 1e-5) << (int)c.polar;
            EXPECT_NEAR(r.rxp, 1.5f, 1e-5);
            EXPECT_NEAR(r.rxm, 1.8f, 1e-5);
        }
        // -1 leaves R- unset, so it takes R+'s 1.5 ohm.
        ASSERT_EQ(scenario_set("continuity.rm", "-1", err, sizeof err), 0);
        prm_cont p{};
        p.iv_polar = 0;
        p.iv_complead_cont = 0.06f;
        res_cont r{};
        run(msr_type::continuity, MGR_ADDR_PRM_CONT, p, MGR_ADDR_RES_CONT, &r);
        EXPECT_NEAR(r.rxm, 1.5f, 1e-5) << "R- follows R+ unless set";
    });
}

// ---------------------------------------------------------------- the R8C's world
// The r8c device linked over ttys2 at its rate, as mgrd stacks it.
int r8c_open() {
    // The tty is opened and set to R8C_LINK_RATE before the r8c device is linked to it with
    // DEV_LINK; failed opens are only reported, and the calls go on with -1.
    int tty = open("/dev/ttys2", (int)(OPEN_READ | OPEN_WRITE));
    int fd = open("/dev/r8c", (int)(OPEN_READ | OPEN_WRITE));
    EXPECT_GE(tty, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ioctl(tty, (int)TTY_SET_SPEED, (int)R8C_LINK_RATE), 0);
    EXPECT_EQ(ioctl(fd, (int)DEV_LINK, tty), 0);
    return fd;
}

// Registers are byte offsets: the seek places reg, and two bytes are read low byte first, so
// 0x0203 means 3 at offset reg and 2 at reg + 1.
uint16_t r8c_u16(int fd, int reg) {
    uint8_t b[2] = {0, 0};
    lseek(fd, reg, 0);
    EXPECT_EQ(read(fd, b, 2), 2);
    return (uint16_t)(b[0] | b[1] << 8);
}

TEST_F(mgr_model_test, the_r8c_reads_the_battery_the_temperature_and_the_version_of_the_world) {
    mgr_run(*this, [] {
        int fd = r8c_open();
        char answer[CONTROL_ANSWER_MAX];
        // battery 20 and 100 give 8.5 V and 12.5 V: 8.5 x 128.2153 = 1089.8, read as 1090; 12.5 x
        // 128.2153 = 1602.7, read as 1603.
        control_run("battery 20", answer);
        ASSERT_STREQ(answer, "ok");
        EXPECT_EQ(r8c_u16(fd, 11), 1090) << "8.5 V x 128.2153";
        control_run("battery 100", answer);
        EXPECT_EQ(r8c_u16(fd, 11), 1603) << "12.5 V";
        // 7.9 x 128.2153 = 1012.9, read as 1013.
        control_run("set battery.volts 7.9", answer);
        EXPECT_EQ(r8c_u16(fd, 11), 1013) << "battery.volts wins";
        // 61 x 6.2 = 378.2, read as 378.
        control_run("set r8c.temp 61", answer);
        EXPECT_EQ(r8c_u16(fd, 9), 378) << "6.2 counts a degree";
        control_run("set r8c.version 524", answer);
        EXPECT_EQ(r8c_u16(fd, 0), 524);
        // The 16-bit read at 3 spans two registers: offset 3 holds the clamp's 3, offset 4 the
        // remote's 2.
        control_run("set r8c.clamp 3", answer);
        control_run("set r8c.remote 2", answer);
        EXPECT_EQ(r8c_u16(fd, 3), 0x0203) << "clamp kind, remote button";
    });
}

TEST_F(mgr_model_test, the_r8c_reports_the_n_pe_peak_of_the_world) {
    mgr_run(*this, [] {
        int fd = r8c_open();
        char answer[CONTROL_ANSWER_MAX];
        EXPECT_EQ(r8c_u16(fd, 23), 0) << "a healthy installation";
        control_run("set r8c.max_vnpe 100", answer);
        ASSERT_STREQ(answer, "ok");
        EXPECT_EQ(r8c_u16(fd, 23), 100);
        // 70000 exceeds 65535, the most a 16-bit register can carry; the answer must name the key
        // and the register keeps 100.
        control_run("set r8c.max_vnpe 70000", answer);
        EXPECT_NE(strstr(answer, "r8c.max_vnpe"), nullptr) << answer;
        EXPECT_EQ(r8c_u16(fd, 23), 100) << "a value out of range changes nothing";
    });
}

TEST_F(mgr_model_test, an_r8c_event_makes_the_r8c_device_readable) {
    mgr_run(*this, [] {
        int fd = r8c_open();
        uint8_t regs[53];
        // A poll with a zero timeout whose set holds only fd's bit in its first word.
        auto readable = [fd] {
            fd_set r{};
            r.bits[0] = 1u << fd;
            timeval zero{0, 0};
            return select(fd + 1, &r, nullptr, nullptr, &zero) == 1;
        };
        EXPECT_FALSE(readable());
        char answer[CONTROL_ANSWER_MAX];
        // The event value must land in register 2; 5 ms lets it reach the device.
        control_run("set r8c.event 0x40", answer);
        ASSERT_STREQ(answer, "ok");
        mgr_wait(5);
        EXPECT_TRUE(readable());
        // Reading all 53 registers from offset 0 covers register 2, and the test expects that read
        // to clear the readable state.
        lseek(fd, 0, 0);
        ASSERT_EQ(read(fd, regs, 53), 53);
        EXPECT_EQ(regs[2], 0x40) << "the interrupt register";
        EXPECT_FALSE(readable()) << "the read covering register 2 cleared it";
    });
}

}  // namespace
}  // namespace korvex
