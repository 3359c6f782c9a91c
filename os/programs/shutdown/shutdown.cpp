// shutdown.cpp - switches the instrument off, puts it in standby, or restarts it, through the
// board device.
//
//     shutdown                switch off
//     shutdown -r             record prod_flag_word, restart
//     shutdown -s N           N = 1: standby, then the remaining options; else switch off
//     shutdown -p [N]         power save (which this board refuses)
//
// Arguments that begin with '-' are groups of letters handled in turn; -s and -p take the next
// argument as their value unless it begins with '-'. A successful switch-off or restart never
// returns: the program waits until the hardware acts.
//
// prod_flag_word, a u32 at byte 32704 (0x7FC0) of the EEPROM /dev/hd/hde, tells the
// first-stage loader at the next start which image to run: 0xABCDEF01 when "/etc/.prod"
// existed at the last restart (korvex-boot), 0xABCDEF00 when it did not (korvex-app). It is
// written only when it changes, after /etc has been written back and unmounted.
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int PROD_FLAG_WORD_OFFSET = 0x7FC0;
constexpr uint32_t PROD_FLAG_WORD_BASE = 0xABCDEF00;  // + 1 when the marker exists
constexpr long SHUTDOWN_UMOUNT_SETTLE_US = 200000;

// Waits for the hardware to act, 1 ms at a time.
[[noreturn]] static void shutdown_wait() {
    for (;;)
        usleep(1000);
}

// Makes prod_flag_word say whether "/etc/.prod" exists, writing it only when it differs.
static void shutdown_record_mode(int present) {
    int eeprom = open("/dev/hd/hde", OPEN_READ | OPEN_WRITE);
    if (eeprom < 0)
        return;
    uint32_t word = 0, want = PROD_FLAG_WORD_BASE + (uint32_t)present;
    lseek(eeprom, PROD_FLAG_WORD_OFFSET, 0);
    read(eeprom, &word, sizeof word);
    if (word != want) {
        lseek(eeprom, PROD_FLAG_WORD_OFFSET, 0);
        write(eeprom, &want, sizeof want);
    }
    close(eeprom);
}

// Unmounts /etc through the umount program, as a child, and waits for it.
static void shutdown_umount_etc() {
    static char name[] = "umount", dir[] = "/etc";
    char *args[] = {name, dir, nullptr};
    int pid = vfork();
    if (pid == 0) {
        execv(name, args);
        exit(-1);
    }
    if (pid > 0) {
        int status;
        waitpid(pid, &status, 0);
    }
}

static int shutdown_restart(int board) {
    int prod = open("/etc/.prod", OPEN_READ);
    if (prod >= 0)
        close(prod);
    shutdown_umount_etc();
    usleep(SHUTDOWN_UMOUNT_SETTLE_US);
    shutdown_record_mode(prod >= 0);
    if (ioctl(board, BOARD_RESET) < 0) {
        printf("error: reset option not supported\r\n");
        return -1;
    }
    shutdown_wait();
}

static int shutdown_off(int board, const char *refused) {
    if (ioctl(board, BOARD_SHUTDOWN) < 0) {
        printf("%s", refused);
        return -1;
    }
    shutdown_wait();
}

// One board request; false (its message printed) when the board refuses it.
static bool shutdown_ask(int board, uint32_t request, long arg, const char *refused) {
    if (ioctl(board, request, arg) >= 0)
        return true;
    printf("%s", refused);
    return false;
}

// -p with a value (has_value) or without: 0 to go on, -1 to end.
static int shutdown_power_save(int board, bool has_value, long n) {
    static const char on_refused[] = "error: power save on not supported\r\n",
                      off_refused[] = "error: power save off not supported\r\n";
    if (has_value && n < 0)
        return -1;
    if (has_value && !shutdown_ask(board, BOARD_POWER_SAVE_OFF, 0, off_refused))
        return -1;
    if (has_value && n == 0) {
        printf("power save off ok\r\n");
        return 0;
    }
    if (has_value && !shutdown_ask(board, BOARD_POWER_SAVE_TIME, n,
                                   "error: power save set timeout not supported\r\n"))
        return -1;
    if (!shutdown_ask(board, BOARD_POWER_SAVE_ON, 0, on_refused))
        return -1;
    printf("power save on ok\r\n");
    return 0;
}

// -s with its value: standby for 1, else switch off. 0 to go on, -1 to end.
static int shutdown_standby(int board, long n) {
    static const char refused[] = "error: force standby option not supported\r\n";
    if (n != 1)
        return shutdown_off(board, refused);
    if (!shutdown_ask(board, BOARD_STANDBY, 0, refused))
        return -1;
    printf("standby mode on ok\r\n");
    return 0;
}

// One option letter; next is the argument after its group (null at the end), *used set when
// the letter took it as its value. 0 to go on, -1 to end (a restart or switch-off never
// returns).
static int shutdown_letter(int board, char letter, const char *next, bool *used) {
    bool has_value = next && next[0] != '-';
    long n = has_value ? atol(next) : 0;
    switch (letter) {
    case 'r':
        return shutdown_restart(board);
    case 's':
        *used = has_value;
        return has_value ? shutdown_standby(board, n) : 0;
    case 'p':
        *used = has_value;
        return has_value || !next ? shutdown_power_save(board, has_value, n) : 0;
    default:
        printf("error: unknown option\r\n");
        return 0;
    }
}

int shutdown_main(int argc, char *argv[]) {
    int board = open("/dev/board", OPEN_READ | OPEN_WRITE);
    if (board < 0) {
        printf("error: cannot open board\r\n");
        return -1;
    }
    if (argc < 2 || !argv[1])
        return shutdown_off(board, "error: force shutdown option not supported\r\n");
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-')
            continue;
        const char *group = argv[i];
        for (const char *c = group + 1; *c; c++) {
            bool used = false;
            if (shutdown_letter(board, *c, i + 1 < argc ? argv[i + 1] : nullptr, &used) < 0)
                return -1;
            if (used)
                i++;
        }
    }
    return 0;
}

}  // namespace korvex
