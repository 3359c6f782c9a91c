// main.cpp - korvex-loader's entry: the run-time takes its options (front end, program
// folder), then the updater runs; its result is the exit status.
#include "loader.h"
#include "pcrt.h"

int main(int argc, char *argv[])
{
    if (pcrt_init(argc, argv) < 0)
        return LOADER_FIN_PANNEAU;
    return LoaderMain();
}
