// coproc.cpp - both co-processors onto their lines at the board's power-on.
#include "coproc.h"

int m16c_attach();
int r8c_attach();

int coproc_attach() { return m16c_attach() < 0 || r8c_attach() < 0 ? -1 : 0; }
