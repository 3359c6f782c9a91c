// loader_echec.cpp - what a failed update reports: the step it was in and why it failed, in
// the current language, for the error exit's one message and its log entry.
//
// Only the update sequence's worker thread writes and reads this state. The step is named as
// the sequence enters it; the first layer that knows why a failure happened names the cause
// (the transfer itself, the erase, a restart), and the sequence names it where it alone knows.
#include "loader.h"
#include "loader_texts.h"
#include <cstdio>

namespace {
const char *const *etape_courante;
const char *const *cause_courante;
char detail_courant[LOADER_PATH_MAX];
}  // namespace

void echec_etape(const char *const *etape)
{
    etape_courante = etape;
    cause_courante = nullptr;
    detail_courant[0] = 0;
}

void echec_cause(const char *const *cause, const char *detail)
{
    cause_courante = cause;
    snprintf(detail_courant, sizeof detail_courant, "%s", detail);
}

bool echec_cause_connue()
{
    return cause_courante != nullptr;
}

bool echec_cause_est(const char *const *cause)
{
    return cause_courante == cause;
}

void echec_message(char *texte, size_t taille, const char *const *conseil_table)
{
    const char *conseil = Texte(conseil_table);
    const char *etape = etape_courante ? Texte(etape_courante) : Texte(procedure);
    if (!cause_courante)
        snprintf(texte, taille, "%s\n %s", etape, conseil);
    else if (detail_courant[0])
        snprintf(texte, taille, "%s : %s (%s)\n %s", etape, Texte(cause_courante), detail_courant,
                 conseil);
    else
        snprintf(texte, taille, "%s : %s\n %s", etape, Texte(cause_courante), conseil);
}
