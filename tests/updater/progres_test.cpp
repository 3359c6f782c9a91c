// The progress lines of a run that no panel shows: the timer's ticks (the gauge's label value,
// the elapsed seconds, whether the step waits on the instrument) and the transcript lines they
// give.
#include "loader.h"
#include <gtest/gtest.h>
#include <string>

TEST(Progres, a_line_at_each_further_tenth_and_each_minute_a_step_waits)
{
    struct {
        int pourcent, secondes;
        bool attente;
        const char *ligne;   // "" when none is due
    } ticks[] = {
        {0, 1, false, ""},
        {9, 50, true, ""},                                // no tenth yet, 50 s since the start
        {10, 55, true, "\n..... 10 %  00:55\n"},          // the first tenth
        {12, 114, true, ""},                              // 59 s since the last line
        {13, 115, true, "\n..... 13 %  01:55\n"},         // a minute: the step waits
        {19, 160, false, ""},
        {20, 161, false, "\n..... 20 %  02:41\n"},        // a tenth while the clock stands
        {20, 400, false, ""},                             // no minute line then
        {21, 401, true, "\n..... 21 %  06:41\n"},         // waiting again, the last line old
        {3, 402, true, ""},                               // a new step: back to 3 %
        {9, 450, true, ""},
        {10, 451, true, "\n..... 10 %  07:31\n"},         // its tenths are written again
        {35, 452, true, "\n..... 35 %  07:32\n"},         // tenths passed in one tick: one line
        {100, 3599, false, "\n..... 100 %  59:59\n"},
        {101, 3658, true, ""},
        {101, 3659, true, "\n..... 101 %  60:59\n"},      // the minute, not a further tenth
        {0, 3660, true, ""},                              // the gauge began again
        {10, 3690, true, "\n..... 10 %  61:30\n"},
    };
    loader_progres p;
    loader_progres_debut(&p);
    for (auto &t : ticks) {
        char ligne[64] = "";
        bool due = loader_progres_ligne(&p, t.pourcent, t.secondes, t.attente, ligne,
                                        sizeof ligne);
        EXPECT_EQ(due ? std::string(ligne) : std::string(), t.ligne)
            << t.pourcent << " % at " << t.secondes << " s";
    }
}
