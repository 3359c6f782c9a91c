// update_bench - a whole update's elapsed time beside its physical bound, in one run: an
// instrument with the older images (korvex-app of an earlier build, the co-processor's
// firmware v01r04b19) updated by korvex-loader --batch through korvex-sim, both at one time
// scale (KORVEX_TIME_SCALE, 0.25 unless set).
//
// The bound is what the line and the updater's own rules make unavoidable: every byte that
// crossed the console (written by the updater, or received by it, read or flushed) at 10 bits
// a byte and 115200 bit/s, plus every pause the updater made and every read it waited out to
// its whole time-out (its line account), all times the time scale. Goal: within 5 % of it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include "update_sim_util.h"

namespace {
constexpr double LINE_BYTES_S = 115200 / 10.0;
constexpr int LOADER_WAIT_S = 3600;

double wall_s()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

double account_value(const std::string &text, const std::string &key)
{
    size_t at = text.find(key + " ");
    return at == std::string::npos ? -1 : atof(text.c_str() + at + key.size() + 1);
}
}  // namespace

int main()
{
    const char *env = getenv("KORVEX_TIME_SCALE");
    std::string scale = env && atof(env) > 0 ? env : "0.25";
    update_rig rig;
    std::string why;
    if (!rig.start(FACTORY_DIR "/korvex-app-early", BOOT_EXE, scale, &why) ||
        !rig.factory_setup(&why)) {
        fprintf(stderr, "update_bench: the instrument did not come up: %s\n", why.c_str());
        return 1;
    }
    std::string account = rig.tmp.path + "/line-account";
    double t0 = wall_s();
    int status = rig.run_loader(LOADER_WAIT_S, account);
    double elapsed = wall_s() - t0;
    if (status != 0) {
        fprintf(stderr, "update_bench: the update failed (exit %d)\n%s\n", status,
                rig.loader_out.c_str());
        return 1;
    }
    std::string a = sim_file_read(account);
    double written = account_value(a, "written"), received = account_value(a, "received");
    double pauses = account_value(a, "pauses"), timeouts = account_value(a, "timeouts");
    if (written < 0 || received < 0 || pauses < 0 || timeouts < 0) {
        fprintf(stderr, "update_bench: no line account:\n%s\n", a.c_str());
        return 1;
    }
    double k = atof(scale.c_str());
    double line_s = (written + received) / LINE_BYTES_S * k;
    double bound = line_s + (pauses + timeouts) * k;
    double ratio = elapsed / bound;
    printf("whole update at time scale %s (korvex-loader --batch against korvex-sim)\n",
           scale.c_str());
    printf("  console bytes        %.0f written, %.0f received: %.1f s on the line\n", written,
           received, line_s);
    printf("  updater's waits      %.1f s of pauses, %.1f s of reads to their time-out\n",
           pauses * k, timeouts * k);
    printf("  elapsed              %.1f s\n", elapsed);
    printf("  physical bound       %.1f s\n", bound);
    printf("  elapsed / bound      %.3f (goal: at most 1.050) %s\n", ratio,
           ratio <= 1.05 ? "met" : "NOT met");
    return 0;
}
