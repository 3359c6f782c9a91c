// loader_test_util.cpp - shared helpers of the updater's tests.
#include "loader_test_util.h"
#include "loader.h"
#include "pcrt.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Helpers shared by the updater's tests. A static object sets the time scale and the time zone
// during static initialization, before the tests' own code runs. Builders write small ELF, volume
// and S-record images byte by byte, little-endian. test_loader points the run-time at a temporary
// folder, loads the panel and opens TEST_COM on the slave of its own pty. test_shell reads that
// pty's master on a thread of its own and answers by rules, while test_spawn and test_wait run and
// reap child programs.
extern char **environ;

namespace {
// Before anything reads them: scaled time and a fixed time zone for the dated names.
struct test_env {
    test_env()
    {
        // The last argument 1 overwrites any value already in the environment.
        setenv("KORVEX_TIME_SCALE", TEST_TIME_SCALE, 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
} env_once;
}  // namespace

double test_time_scale(const char *scale)
{
    setenv("KORVEX_TIME_SCALE", scale, 1);
    // The result is what the run-time reports, so the caller can see whether the new scale took
    // effect or an earlier one stays.
    return pcrt_time_scale();
}

std::string test_temp_dir()
{
    char tmpl[] = "/tmp/korvex-loader-test-XXXXXX";
    const char *d = mkdtemp(tmpl);
    // mkdtemp replaces the six X's; when it fails, /tmp itself is returned.
    return d ? d : "/tmp";
}

std::string test_read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // For a missing file nothing is copied, so the result is "".
    s << f.rdbuf();
    return s.str();
}

void test_write_file(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
}

bool test_file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

namespace {
// Writes the low byte first, e.g. v = 512 gives 0x00 then 0x02; both offsets must be inside s.
void mettre16(std::string &s, size_t at, uint32_t v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8 & 0xFF);
}

void mettre32(std::string &s, size_t at, uint32_t v)
{
    // Writes the two halves low first, e.g. 52 gives 34 00 00 00.
    mettre16(s, at, v & 0xFFFF);
    mettre16(s, at + 2, v >> 16);
}
}  // namespace

std::string test_elf()
{
    // 52-byte ELF header, a 32-byte program header, 16 code bytes at 84, and two 40-byte section
    // headers from 100: 240 bytes in all.
    std::string e(52 + 32 + 16 + 2 * 40, '\0');
    // Magic, 32-bit class, little-endian, ident version 1; the remaining ident bytes stay zero.
    e.replace(0, 7, "\x7f" "ELF\x01\x01\x01");
    mettre16(e, 16, 2);         // executable
    mettre16(e, 18, 3);         // i386
    mettre32(e, 20, 1);
    mettre32(e, 28, 52);        // program headers
    mettre32(e, 32, 100);       // section headers
    // Header size 52, program header entries of 32 bytes (one), section header entries of 40 bytes
    // (two), and section 1 as the name string table.
    mettre16(e, 40, 52);
    mettre16(e, 42, 32);
    mettre16(e, 44, 1);
    mettre16(e, 46, 40);
    mettre16(e, 48, 2);
    mettre16(e, 50, 1);
    // p_type at 52; p_offset stays 0, and file and memory sizes of 100 cover the header, the
    // program header and the code.
    mettre32(e, 52, 1);         // PT_LOAD from the file's start, 100 bytes
    mettre32(e, 52 + 16, 100);
    mettre32(e, 52 + 20, 100);
    e.replace(84, 16, "0123456789abcdef");
    // Section 1 starts at 100 + 40 = 140, and its sh_type lies 4 bytes in.
    mettre32(e, 140 + 4, 3);    // the second section: a string table
    return e;
}

std::string test_volume()
{
    std::string v(29 + 12 + 288 + 1024, '\0');
    // The five 32-bit fields at 9, 13, 17, 21 and 25 end at offset 29, the size of this header.
    v.replace(0, 7, "ufs 1.5");
    mettre16(v, 7, 512);
    const uint32_t tailles[5] = {12, 9, 3, 16 * 18, 64 * 512};
    for (int i = 0; i < 5; i++)
        mettre32(v, 9 + 4 * i, tailles[i]);
    return v;
}

std::string test_srec_ligne(char type, const std::string &adresse, const std::string &donnees)
{
    // The count covers address, data and checksum, e.g. 2 + 6 + 1 = 9 for the header record.
    std::string octets = std::string(1, (char)(adresse.size() + donnees.size() + 1)) + adresse +
                         donnees;
    unsigned somme = 0;
    for (unsigned char c : octets)
        somme += c;
    // Ones' complement of the low byte of the sum of count, address and data.
    octets += (char)(0xFF - (somme & 0xFF));
    std::string ligne = std::string("S") + type;
    char hex[3];
    for (unsigned char c : octets) {
        snprintf(hex, sizeof hex, "%02X", c);
        ligne += hex;
    }
    return ligne + "\r\n";
}

std::string test_srec()
{
    // S0 with a 16-bit address, S2 with the 24-bit address 0x080000, S5 counting one data record,
    // and S8 ending it.
    return test_srec_ligne('0', std::string("\0\0", 2), "header") +
           test_srec_ligne('2', std::string("\x08\x00\x00", 3), "M16C model") +
           test_srec_ligne('5', std::string("\0\x01", 2), "") +
           test_srec_ligne('8', std::string("\x08\x00\x00", 3), "");
}

std::string test_image_saine(const std::string &nom)
{
    auto finit = [&](const char *fin) {
        size_t n = strlen(fin);
        // The size check keeps nom.size() - n from wrapping for names shorter than the suffix.
        return nom.size() >= n && nom.compare(nom.size() - n, n, fin) == 0;
    };
    if (finit(".elf"))
        return test_elf();
    if (finit(".mot"))
        return test_srec();
    if (nom.compare(0, 6, "hddimg") == 0)
        return test_volume();
    // Any other name gets plain text.
    return "image " + nom;
}

test_pty::test_pty()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    // ptsname's buffer is copied into the string at once.
    slave = ptsname(master);
    termios t;
    tcgetattr(master, &t);
    // Raw mode on the pair: no echo, no line editing, and CR and LF pass unchanged.
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
}

test_pty::~test_pty()
{
    if (master >= 0)
        close(master);
}

void test_pty::write(const std::string &s) const
{
    size_t off = 0;
    while (off < s.size()) {
        ssize_t w = ::write(master, s.data() + off, s.size() - off);
        // On EINTR or EAGAIN, waits up to 100 ms for room and retries; any other error or a zero
        // write drops the rest.
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (w <= 0)
            return;
        off += (size_t)w;
    }
}

std::string test_pty::read(double seconds, size_t count) const
{
    std::string out;
    double end = pcrt_now() + seconds;
    while (out.size() < count) {
        double left = end - pcrt_now();
        if (left <= 0)
            break;
        pollfd p{master, POLLIN, 0};
        // The + 1 keeps the time-out above 0 ms when less than a millisecond is left; a time-out
        // or an interrupted poll rechecks the deadline.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        // A hang-up or error without data ends the read.
        if (!(p.revents & POLLIN))
            break;
        char buf[4096];
        // Never asks for more than count bytes in total or 4096 at a time.
        size_t want = count - out.size() < sizeof buf ? count - out.size() : sizeof buf;
        ssize_t r = ::read(master, buf, want);
        if (r <= 0)
            break;
        out.append(buf, (size_t)r);
    }
    return out;
}

test_loader::test_loader()
{
    char arg0[] = "loader-test", arg1[] = "--batch";
    char *argv[] = {arg0, arg1, nullptr};
    pcrt_init(2, argv);
    dir = test_temp_dir();
    pcrt_set_project_dir(dir.c_str());
    GetProjectDir(RepBuff);
    // LoadPanel gets only the file name, so the resource is copied into dir.
    test_write_file(dir + "/Korvex-loader.uir", test_read_file(LOADER_UIR_PATH));
    panel1 = LoadPanel(0, "Korvex-loader.uir", RES_PANEL1);
    // Without the panel no test can run, so the process stops.
    if (panel1 <= 0) {
        fprintf(stderr, "cannot load the panel resource %s\n", LOADER_UIR_PATH);
        abort();
    }
    snprintf(TitreLog, sizeof TitreLog, "%s/test.log", dir.c_str());
    // These are not members of test_loader; setting them here keeps an earlier test of the same
    // process from leaving other values behind.
    firstpass = 1;
    flag_clean = 0;
    // The table is cleared and the pty's slave registered under TEST_COM before OpenComConfig
    // opens that port.
    pcrt_port_clear();
    pcrt_port_add("Korvex test", pty.slave.c_str(), TEST_COM);
    OpenComConfig(TEST_COM, "", 115200, 0, 8, 1, 2048, 2048);
    SetComTime(TEST_COM, 3);
    portCom = TEST_COM;
}

test_loader::~test_loader()
{
    CloseCom(TEST_COM);
    portCom = 0;
    DiscardPanel(panel1);
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

std::string test_loader::transcript() const
{
    // Static, so 1 MiB is kept off the stack; each call overwrites it, and the caller gets a copy.
    static char buf[1 << 20];
    GetCtrlVal(panel1, PANEL_TEXTBOX, buf, sizeof buf);
    return buf;
}

std::string test_loader::log() const
{
    return test_read_file(TitreLog);
}

test_shell::test_shell(const test_pty &pty, std::vector<shell_rule> rules)
    : pty_(pty), rules_(std::move(rules)), thread_([this] { run(); })
{
}

test_shell::~test_shell()
{
    // run() sees the flag within its 20 ms poll.
    stop_ = true;
    thread_.join();
}

std::vector<std::string> test_shell::lines()
{
    // The copy is made under the lock, as run() appends to lines_ at the same time.
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
}

void test_shell::run()
{
    std::string line;
    while (!stop_) {
        pollfd p{pty_.master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char ch;
        if (::read(pty_.master, &ch, 1) != 1)
            continue;
        const shell_rule *rule = nullptr;
        if (ch != '\r') {
            if (ch >= 0x20 && ch <= 0x7E) {
                line += ch;
                bool echo = true;
                // Echo stops while the line so far is a prefix of a rule with echo off, e.g. "p"
                // and "pw" for a rule "pw"; control bytes, LF included, are dropped.
                for (const shell_rule &r : rules_)
                    if (r.command.compare(0, line.size(), line) == 0 && !r.echo)
                        echo = false;
                if (echo)
                    pty_.write(std::string(1, ch));
            }
            continue;
        }
        // The first exact match wins; a line without a match gets CR LF and the prompt only.
        for (const shell_rule &r : rules_) {
            if (r.command == line) {
                rule = &r;
                break;
            }
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            lines_.push_back(line);
        }
        line.clear();
        if (!rule || rule->echo)
            pty_.write("\r\n");
        // The action runs on the shell thread, so no byte is read until it returns.
        if (rule && rule->action) {
            rule->action(pty_);
            continue;
        }
        if (rule)
            pty_.write(rule->answer);
        if (!rule || rule->prompt)
            pty_.write(TEST_PROMPT);
    }
}

int test_spawn(const std::vector<std::string> &args, int fd_in_out, const std::string &out_file,
               const std::string &cwd)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (fd_in_out >= 0) {
        posix_spawn_file_actions_adddup2(&fa, fd_in_out, 0);
        posix_spawn_file_actions_adddup2(&fa, fd_in_out, 1);
    }
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&fa, fd_in_out >= 0 ? 2 : 1, out_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with no signal blocked and default actions: the emulator running this
    // test may block signals in its threads, and rx's time-outs rely on SIGALRM.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &all);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp searches PATH; any failure gives -1.
    if (posix_spawnp(&pid, argv[0], &fa, &at, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int test_wait(int pid, double seconds)
{
    double end = pcrt_now() + seconds;
    int st;
    while (pcrt_now() < end) {
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        usleep(10000);
    }
    // After the deadline the child is killed and reaped, so it leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return -1;
}
