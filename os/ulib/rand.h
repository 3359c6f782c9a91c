#pragma once
// The standard library's pseudo-random numbers: the generator of the C standard's example, a
// linear congruence whose state is one word shared by every task of the image (as the C
// library's). From the seed 1 (the state before any srand) the sequence starts 16838, 5758,
// 10113; from the seed 0 it starts 0, 21468, 9988.

namespace korvex {

constexpr int RAND_MAX = 32767;

// The next number, 0 to RAND_MAX.
int rand();
// Starts the sequence again from seed.
void srand(unsigned seed);

}  // namespace korvex
