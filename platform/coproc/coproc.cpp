// coproc.cpp - both co-processors onto their lines at the board's power-on.
#include "coproc.h"

int m16c_attach();
int r8c_attach();

// The scenario first: both models start from it.
int coproc_attach() {
    scenario_load();
    return m16c_attach() < 0 || r8c_attach() < 0 ? -1 : 0;
}
