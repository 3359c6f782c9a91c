// pdt_table.cpp - the protective-device table and the lookups of the chosen device.
//
// Fuses of class gG have their own minimum fault currents per time; breakers of curves B, C
// and D need 5, 10 and 20 times their rating, over the rating sets R14, R16 and R11, except at
// 5 s where curves C and D have lists of their own.
#include "measure/loop/pdt_table.h"

namespace korvex {

namespace {

// Deduces the row count from the array itself, so a list's count always matches its rows; for
// example, list(GG_100MS) gives count 21.
template <uint32_t N> constexpr pdt_list list(const pdt_row (&rows)[N]) { return {N, rows}; }

// Each row holds a rating and the minimum fault current in amperes, with ratings rising as
// pdt_list expects.
constexpr pdt_row GG_100MS[] = {{2, 23},     {4, 47},     {6, 72},     {8, 92},     {10, 110},
                                {13, 140.4}, {16, 150},   {25, 260},   {32, 350},   {35, 453.2},
                                {40, 450},   {50, 610},   {63, 820},   {80, 1100},  {100, 1450},
                                {125, 1910}, {160, 2590}, {200, 3420}, {250, 4500}, {315, 6000},
                                {400, 8060}};
constexpr pdt_row GG_200MS[] = {{2, 19},     {4, 39},     {6, 57},     {10, 97},    {13, 118},
                                {16, 126},   {20, 171},   {25, 215},   {32, 308},   {35, 374},
                                {40, 381},   {50, 545},   {63, 663},   {80, 965},   {100, 1195},
                                {125, 1708}, {160, 2042}, {200, 2971}, {250, 3615}, {315, 4985},
                                {400, 6633}, {500, 8825}};
constexpr pdt_row GG_400MS[] = {{6, 46},     {10, 81},    {13, 100},   {16, 107},   {20, 146},
                                {25, 180},   {32, 272},   {35, 309},   {40, 319},   {50, 464},
                                {63, 545},   {80, 837},   {100, 1018}, {125, 1455}, {160, 1678},
                                {200, 2530}, {250, 2918}, {315, 4096}, {400, 5451}, {500, 7516},
                                {630, 9371}};
constexpr pdt_row GG_5S[] = {{2, 6},      {4, 19},     {6, 28},     {8, 35},     {10, 47},
                             {13, 55},    {16, 65},    {20, 85},    {25, 110},   {32, 150},
                             {35, 173},   {40, 190},   {50, 250},   {63, 320},   {80, 425},
                             {100, 580},  {125, 715},  {160, 950},  {200, 1250}, {250, 1650},
                             {315, 2200}, {400, 2840}, {500, 3800}, {630, 5100}, {800, 7000},
                             {1000, 9500}};
constexpr pdt_row GG_35MS[] = {{6, 103},    {10, 166},   {13, 193},   {16, 207},   {20, 277},
                               {25, 361},   {32, 539},   {35, 618},   {40, 694},   {50, 919},
                               {63, 1217},  {80, 1567},  {100, 2075}, {125, 2826}, {160, 3538},
                               {200, 4556}, {250, 6032}, {315, 7767}};
// Curve C at 5 s uses its own currents instead of ten times the rating: 16 A needs 100 A, not 160
// A.
constexpr pdt_row C_5S[] = {{2, 20},   {4, 40},   {6, 60},   {10, 80},  {13, 90},  {16, 100},
                            {20, 150}, {25, 170}, {32, 220}, {35, 228}, {40, 250}, {50, 300},
                            {63, 500}, {80, 500}, {100, 600}, {125, 750}};
// Curve D at 5 s likewise has its own currents: 16 A needs 110 A, where twenty times the rating
// would give 320 A.
constexpr pdt_row D_5S[] = {{2, 20},   {4, 40},   {6, 60},   {10, 100}, {13, 100}, {16, 110},
                            {20, 150}, {25, 170}, {32, 220}, {35, 228}, {40, 250}, {50, 300},
                            {63, 500}, {80, 520}, {100, 650}, {125, 820}};

// A breaker's list: the ratings of a set, each with factor x its rating.
template <uint32_t N> struct breaker_rows {
    // Wrapping the array in a struct lets a constexpr function return it by value.
    pdt_row rows[N];
};
// Builds a breaker list at compile time, each rating paired with factor times that rating; for
// example, breaker(R14, 10) starts with {6, 60} and ends with {125, 1250}.
template <uint32_t N>
constexpr breaker_rows<N> breaker(const uint32_t (&ratings)[N], float factor) {
    // Zero-initialising b is needed because a constexpr function may not leave members
    // uninitialised.
    breaker_rows<N> b{};
    for (uint32_t i = 0; i < N; i++)
        b.rows[i] = {ratings[i], factor * (float)ratings[i]};
    return b;
}
// The rating sets hold 14, 16 and 11 ratings, as their names give.
constexpr uint32_t R14[] = {6, 10, 13, 16, 20, 25, 32, 35, 40, 50, 63, 80, 100, 125};
constexpr uint32_t R16[] = {2, 4, 6, 10, 13, 16, 20, 25, 32, 35, 40, 50, 63, 80, 100, 125};
constexpr uint32_t R11[] = {6, 10, 13, 16, 20, 25, 32, 35, 40, 50, 63};
constexpr auto B14 = breaker(R14, 5), C14 = breaker(R14, 10), D14 = breaker(R14, 20);
// C16 serves curve C at 0.2 s and B16 serves curve B at 5 s; the other times use the 14- or
// 11-rating sets.
constexpr auto C16 = breaker(R16, 10), B16 = breaker(R16, 5);
constexpr auto B11 = breaker(R11, 5), C11 = breaker(R11, 10), D11 = breaker(R11, 20);

}  // namespace

// There is one line per time index, in the order of pdt_time_seconds, and one column per kind: gG,
// B, C, D. Index time × 4 + kind, so time 3 (5 s) with kind 2 (C) gives index 14, which is C_5S.
const pdt_list protective_device_table[PDT_TIMES * PDT_KINDS] = {
    list(GG_100MS), list(B14.rows), list(C14.rows), list(D14.rows),  // 0.1 s
    list(GG_200MS), list(B14.rows), list(C16.rows), list(D14.rows),  // 0.2 s
    list(GG_400MS), list(B11.rows), list(C11.rows), list(D11.rows),  // 0.4 s
    list(GG_5S),    list(B16.rows), list(C_5S),     list(D_5S),      // 5 s
    list(GG_35MS),  list(B14.rows), list(C14.rows), list(D14.rows),  // 35 ms
};

// The order follows the table's lines, so 35 ms comes last as index 4 rather than sorted by
// duration.
const float pdt_time_seconds[PDT_TIMES] = {0.1f, 0.2f, 0.4f, 5.0f, 0.035f};

// Each index falls back to 0 on its own: time 7 with kind 2 gives the 0.1 s curve C list, while
// time 1 with kind −1 gives the 0.2 s gG list.
const pdt_list &pdt_list_of(int32_t time, int32_t kind) {
    if (time < 0 || time >= PDT_TIMES)
        time = 0;
    if (kind < 0 || kind >= PDT_KINDS)
        kind = 0;
    return protective_device_table[time * PDT_KINDS + kind];
}

// A negative row gives 0 and a row past the end gives the last one; for example, row 20 in an
// 11-row list gives 10. Every list in the table has rows, so count − 1 is never negative.
int32_t pdt_clamp_row(const pdt_list &l, int32_t row) {
    if (row < 0)
        return 0;
    return row > (int32_t)l.count - 1 ? (int32_t)l.count - 1 : row;
}

// Uses the same fallback to index 0 as pdt_list_of, so a bad time gives 0.1 s.
float pdt_seconds(int32_t time) {
    return pdt_time_seconds[time < 0 || time >= PDT_TIMES ? 0 : time];
}

namespace {

// Reads fuse_delay as the time, fuse_type as the kind and fuse_in as the row, each clamped. This
// way pdt_rating and pdt_min_current always describe the same row, even for bad setup values.
const pdt_row &chosen_row(const mgr_state *s) {
    const setup_values &v = s->setup_values;
    const pdt_list &l = pdt_list_of(v.fuse_delay, v.fuse_type);
    return l.rows[pdt_clamp_row(l, v.fuse_in)];
}

}  // namespace

uint32_t pdt_rating(const mgr_state *s) { return chosen_row(s).rating; }

float pdt_min_current(const mgr_state *s) { return chosen_row(s).min_current; }

}  // namespace korvex
