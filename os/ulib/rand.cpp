// rand.cpp - the pseudo-random generator of the standard library (rand.h).
#include "ulib/rand.h"
#include <cstdint>

namespace korvex {

static uint32_t rand_state = 1;

int rand() {
    rand_state = rand_state * 1103515245u + 12345u;
    return (int)(rand_state / 65536u % 32768u);
}

void srand(unsigned seed) { rand_state = seed; }

}  // namespace korvex
