// update_sim_util.h - a whole update against korvex-sim, for the system tests and the benchmark:
// a new instrument factory-programmed with older images, its factory setup, one run of
// korvex-loader --batch with the build's version folder, and a look at the instrument
// afterwards through its boot firmware's shell.
#pragma once
#include <string>
#include "sim_test_util.h"

constexpr char UPDATE_BOOT_PROMPT[] = "mireth#2$ ";
constexpr char UPDATE_APP_PROMPT[] = "mireth#3$ ";

struct update_rig {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    std::string dir = tmp.path + "/loader";   // the updater's folder: its version folder inside
    std::string loader_out;                    // what the updater printed
    sim_process sim;

    // korvex-sim at the time scale (both sides run at it) on a new instrument with these
    // factory images and the co-processor's firmware v01r04b19; the updater's folder
    // (update_make_loader_dir). False, with the reason, when korvex-sim did not come up or the
    // folder could not be made.
    bool start(const std::string &app, const std::string &boot, const std::string &scale,
               std::string *why);
    // The factory's setup: the serial number written with btb in the application.
    bool factory_setup(std::string *why);
    // The instrument started into its boot firmware (or its application, which keeps the
    // console a shell); its shell's answer to line.
    std::string ask_in_boot(const std::string &line);
    // In the application the line is asked again (for a bounded while) until its answer holds
    // until, when until is not empty.
    std::string ask_in_app(const std::string &line, std::string *banner = nullptr,
                           const std::string &until = "");
    // Presses "upgrade"; the user's hands answer the restart pop-ups. The exit status, or -1
    // when it did not end within wait_s. account names a file for the updater's line account
    // (bytes on the console, pauses, time-outs), or is empty.
    int run_loader(int wait_s, const std::string &account = "");
    std::string dated_log();
};

// The updater's folder dir for the instrument korvex-sim runs on state: the updater's panels,
// its settings naming the console link, its drive C: and the build's version folder, whose
// data image is the small one (the same newer identifier, no language folders). False, with
// the failed step in why, when the version folder could not be copied.
bool update_make_loader_dir(const std::string &dir, const std::string &state, std::string *why);

// korvex-loader --batch with the build's updater on the folder dir, pressing presses, the
// user's hands (loader_hands on state) answering its restart pop-ups; account as for
// update_rig::run_loader. Its output, written to out_path, in *out; its exit status, or -1 when
// it did not end within wait_s.
int loader_batch_run(const std::string &dir, const std::string &state, const std::string &presses,
                     const std::string &account, const std::string &out_path, int wait_s,
                     std::string *out);

// Where parts come in order in text: the offset after the last, or npos.
size_t update_find_in_order(const std::string &text, const std::vector<std::string> &parts);
