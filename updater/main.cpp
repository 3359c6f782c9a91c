// main.cpp - korvex-loader's entry: the run-time takes its options (front end, program
// folder), then the updater runs; its result is the exit status. --help only prints the
// options and ends with status 0.
#include "loader.h"
#include "pcrt.h"

int main(int argc, char *argv[])
{
    int options = pcrt_init(argc, argv);
    if (options < 0)
        return LOADER_FIN_PANNEAU;
    if (options > 0)
        return 0;
    return LoaderMain();
}
