// loader_progres.cpp - the progress the main panel shows (the gauge's label and the elapsed
// time), as texts, and as transcript lines for a run that no panel shows (the batch front end).
//
// The timer's tick hands each of its values to loader_progres_ligne, which says whether a line
// is due: at every further tenth of the gauge (each step, and each new start of the gauge
// within a step, counts its tenths again), and, while the step waits on the instrument, once
// PROGRES_ATTENTE_MAX seconds of the updater's time have passed since the last line. The state
// is the caller's record; only the user-interface thread's tick uses it.
#include "loader.h"
#include <cstdio>

void loader_temps_texte(int secondes, char *texte, size_t taille)
{
    snprintf(texte, taille, "%02d:%02d", secondes / 60 % 100, secondes % 60);
}

void loader_jauge_texte(int pourcent, char *texte, size_t taille)
{
    snprintf(texte, taille, "%d %%", pourcent);
}

void loader_progres_debut(loader_progres *p)
{
    p->dizaine = 0;
    p->derniere = 0;
}

bool loader_progres_ligne(loader_progres *p, int pourcent, int secondes, bool attente,
                          char *ligne, size_t taille)
{
    int dizaine = pourcent / 10;
    bool due = false;
    if (dizaine > p->dizaine)
        due = true;
    p->dizaine = dizaine;   // a gauge that went back (a new step) counts from there
    if (attente && secondes - p->derniere >= PROGRES_ATTENTE_MAX)
        due = true;
    if (!due)
        return false;
    p->derniere = secondes;
    char jauge[16], temps[16];
    loader_jauge_texte(pourcent, jauge, sizeof jauge);
    loader_temps_texte(secondes, temps, sizeof temps);
    snprintf(ligne, taille, "\n..... %s  %s\n", jauge, temps);
    return true;
}
