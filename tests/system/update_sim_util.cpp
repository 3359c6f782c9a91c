// update_sim_util.cpp - a whole update against korvex-sim (update_sim_util.h).
#include "update_sim_util.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Each part is searched for from where the previous match ended, so matches cannot overlap. For
// example, text "abcabc" with parts {"bc","a"} finds "bc" at 1, continues from 3, finds "a" at 3
// and returns 4. An empty list returns 0, which counts as found.
size_t update_find_in_order(const std::string &text, const std::vector<std::string> &parts)
{
    size_t at = 0;
    for (const std::string &p : parts) {
        size_t f = text.find(p, at);
        if (f == std::string::npos)
            return std::string::npos;
        at = f + p.size();
    }
    return at;
}

bool update_rig::start(const std::string &app, const std::string &boot, const std::string &scale,
                       std::string *why)
{
    // Set in this process's environment so that the updater, forked and exec'd later, runs at the
    // same scale; the fixtures' TearDown unsets it.
    setenv("KORVEX_TIME_SCALE", scale.c_str(), 1);
    mkdir(state.c_str(), 0755);
    // The co-processor's factory flash is placed in the state folder before korvex-sim starts on
    // that folder.
    sim_file_write(state + "/m16c_flash.bin", sim_file_read(FACTORY_DIR "/m16c_flash.bin"));
    sim.start({"--state", state, "--off", "--app", app, "--boot", boot});
    // Nothing may connect before korvex-sim announces its control socket; on a timeout, why holds
    // what it had said so far.
    if (!sim.wait_said("control socket")) {
        *why = sim.said;
        return false;
    }
    return update_make_loader_dir(dir, state, why);
}

bool update_make_loader_dir(const std::string &dir, const std::string &state, std::string *why)
{
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/c").c_str(), 0755);
    sim_file_write(dir + "/Korvex-loader.uir", sim_file_read(LOADER_UIR));
    sim_file_write(dir + "/Korvex-loader.cfg",
                   "port = Tessar Korvex N | " + state + "/console | 5\n");
    // The paths are single-quoted for the shell that system() runs.
    std::string cp = "cp -r '" VERSION_DIR "' '" + dir + "/version'";
    if (system(cp.c_str()) != 0) {
        *why = cp;
        return false;
    }
    std::string data = dir + "/version/hddimg_k9347_PlEnCsDeSv.bin";
    // Removing the copied file first means the small image is written into a new file rather than
    // over the larger one.
    unlink(data.c_str());
    sim_file_write(data, sim_file_read(FACTORY_DIR "/hddimg_small.bin"));
    return true;
}

bool update_rig::factory_setup(std::string *why)
{
    // Done in the boot firmware first so that the application's console is a shell for btb; the
    // serial number must come back in btb's answer.
    ask_in_boot("touch /etc/.no_mdbfsd");
    std::string o = ask_in_app("btb -f /usr/share/btb/.fsetup snum.val=123456");
    if (o.find("123456") == std::string::npos) {
        *why = o;
        return false;
    }
    return true;
}

std::string update_rig::ask_in_boot(const std::string &line)
{
    sim_control_conn ctl(state);
    ctl.ask("power off");
    // Any answer that does not begin with "ok" counts as a failed power-on.
    if (ctl.ask("power on boot").compare(0, 2, "ok") != 0)
        return "(no power-on)";
    sim_console_conn con(state);
    std::string out;
    if (!con.wait_for(UPDATE_BOOT_PROMPT))
        return "(no prompt) " + con.transcript;
    con.command(line, UPDATE_BOOT_PROMPT, &out);
    // Every ask ends powered off, so the next one starts from the same state.
    ctl.ask("power off");
    return out;
}

std::string update_rig::ask_in_app(const std::string &line, std::string *banner,
                                   const std::string &until)
{
    constexpr int TRIES = 40;
    sim_control_conn ctl(state);
    ctl.ask("power off");
    if (ctl.ask("power on").compare(0, 2, "ok") != 0)
        return "(no power-on)";
    sim_console_conn con(state);
    std::string out;
    if (!con.wait_for(UPDATE_APP_PROMPT, banner))
        return "(no prompt) " + con.transcript;
    // At most 40 tries, 250 ms apart, so about 10 s of pauses; with until empty, the first answer
    // is kept.
    for (int i = 0; i < TRIES; i++) {
        con.command(line, UPDATE_APP_PROMPT, &out);
        if (until.empty() || out.find(until) != std::string::npos)
            break;
        usleep(250000);
    }
    ctl.ask("power off");
    return out;
}

int loader_batch_run(const std::string &dir, const std::string &state, const std::string &presses,
                     const std::string &account, const std::string &out_path, int wait_s,
                     std::string *out)
{
    std::vector<std::string> a;
    if (KORVEX_I386_RUNNER[0])
        a.push_back(KORVEX_I386_RUNNER);
    a.insert(a.end(), {LOADER_EXE, "--batch", "--dir", dir, "--press", presses});
    if (!account.empty())
        a.insert(a.end(), {"--line-account", account});
    std::vector<std::string> hands;
    if (KORVEX_I386_RUNNER[0])
        hands.push_back(KORVEX_I386_RUNNER);
    hands.insert(hands.end(), {LOADER_HANDS, state});
    // Each word of the hands' command line becomes its own --popup-run argument, runner first when
    // one is set.
    for (const std::string &w : hands)
        a.insert(a.end(), {"--popup-run", w});
    pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout and stderr both go to out_path, truncated on each run; _exit(127) is
        // reached only if execv fails.
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        // The dated log is written under this drive, where dated_log looks for it.
        setenv("KORVEX_DRIVE_C", (dir + "/c").c_str(), 1);
        std::vector<char *> argv;
        for (std::string &s : a)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    for (int i = 0; i < wait_s * 10; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        usleep(100000);
        // On the last poll the updater is killed and reaped, and the status is forced to -1.
        if (i == wait_s * 10 - 1) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
        }
    }
    *out = sim_file_read(out_path);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int update_rig::run_loader(int wait_s, const std::string &account)
{
    return loader_batch_run(dir, state, "u", account, tmp.path + "/loader.out", wait_s,
                            &loader_out);
}

std::string update_rig::dated_log()
{
    std::string all;
    // The glob lies outside the quotes so the shell expands it; with no log, or no pipe, the
    // result is empty.
    FILE *p = popen(("cat '" + dir + "'/c/Temp_Loader/*.log").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    if (p)
        pclose(p);
    return all;
}
