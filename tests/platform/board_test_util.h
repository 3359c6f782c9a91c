// board_test_util.h - a fresh board on the virtual clock for each test, in a temporary state
// folder, with the power-on's end recorded instead of ending the test program.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "board.h"
#include "bus.h"

// Register addresses the tests use.
constexpr uint32_t AIC_SMR = 0xFFFFF000, AIC_IPR = 0xFFFFF10C, AIC_IMR = 0xFFFFF110,
                   AIC_IECR = 0xFFFFF120, AIC_IDCR = 0xFFFFF124, AIC_ICCR = 0xFFFFF128,
                   AIC_ISCR = 0xFFFFF12C, AIC_DCR = 0xFFFFF138;
constexpr uint32_t PIOA = 0xFFFFF400, PIOB = 0xFFFFF600, PIOC = 0xFFFFF800;
constexpr uint32_t PIO_PER = 0x00, PIO_PDR = 0x04, PIO_PSR = 0x08, PIO_OER = 0x10,
                   PIO_ODR = 0x14, PIO_OSR = 0x18, PIO_SODR = 0x30, PIO_CODR = 0x34,
                   PIO_ODSR = 0x38, PIO_PDSR = 0x3C, PIO_IER = 0x40, PIO_IDR = 0x44,
                   PIO_IMR = 0x48, PIO_ISR = 0x4C, PIO_MDER = 0x50, PIO_MDDR = 0x54,
                   PIO_PUDR = 0x60, PIO_PUER = 0x64, PIO_OWER = 0xA0;
constexpr uint32_t PMC_SCER = 0xFFFFFC00, PMC_PCER = 0xFFFFFC10, PMC_PCDR = 0xFFFFFC14,
                   PMC_PCSR = 0xFFFFFC18, PMC_PLLAR = 0xFFFFFC28, PMC_MCKR = 0xFFFFFC30;
constexpr uint32_t RSTC_CR = 0xFFFFFD00, RSTC_SR = 0xFFFFFD04, RSTC_MR = 0xFFFFFD08;
constexpr uint32_t SHDW_CR = 0xFFFFFD10, SHDW_MR = 0xFFFFFD14;
constexpr uint32_t RTT_MR = 0xFFFFFD20, RTT_AR = 0xFFFFFD24, RTT_VR = 0xFFFFFD28,
                   RTT_SR = 0xFFFFFD2C;
constexpr uint32_t WDT_CR = 0xFFFFFD40, WDT_MR = 0xFFFFFD44, WDT_SR = 0xFFFFFD48;
constexpr uint32_t GPBR0 = 0xFFFFFD50;
constexpr uint32_t TC0 = 0xFFFA0000, TC1 = 0xFFFA0040, TC2 = 0xFFFA0080, TC_BMR = 0xFFFA00C4;
constexpr uint32_t TC_CCR = 0x00, TC_CMR = 0x04, TC_CV = 0x10, TC_RA = 0x14, TC_RC = 0x1C,
                   TC_SR = 0x20, TC_IER = 0x24, TC_IDR = 0x28, TC_IMR = 0x2C;
constexpr uint32_t MAILBOX = 0x00327000;
constexpr uint32_t MATRIX_MRCR = 0xFFFFEE00;

// One end of a power-on, as the exit hook saw it.
struct board_end {
    board_exit_reason reason;
    uint64_t ms;  // virtual time
};
extern std::vector<board_end> g_ends;

uint64_t now_ms();  // virtual time, without a preemption point
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

class board_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs fn on a kernel thread until it returns or the power-on ends (then power_on() before
    // the next run).
    void run(std::function<void()> fn);
    // A new power-on on the same state folder (the CPU and the board start afresh).
    void power_on();
    std::string path(const char *name) const { return dir + "/" + name; }
    std::string dir;
};
