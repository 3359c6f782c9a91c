// loader_sortir.cpp - the close callback of the main panel and of the instruction pop-up.
//
// Closing the main panel removes the marker files the updater may have left on the instrument
// and ends the event loop. While the update sequence runs on the worker thread, the serial port
// is the sequence's: a close then is ignored (the sequence ends the program itself, or leaves
// the panel open after a failure, when it can be closed).
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>

namespace {
void commande_nettoyage(const char *texte)
{
    char commande[128];
    snprintf(commande, sizeof commande, "%s", texte);
    EnvoiCommande(commande, 1, 100, 0, 0, 0);
}

bool sequence_en_cours()
{
    int actifs = 0;
    return current_pool == 1 &&
           CmtGetThreadPoolAttribute(update_pool, ATTR_TP_ACTIVE_FUNCTIONS, &actifs) == 0 &&
           actifs > 0;
}
}  // namespace

int Sortir(int panel, int event, void *, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    if (panel == panel2) {
        RemovePopup(panel2);
        DiscardPanel(panel2);
        return 0;
    }
    if (panel != panel1 || EnvoiActif != 0 || sequence_en_cours())
        return 0;
    SetWaitCursor(0);
    flag_transfert = 0;
    if (flag_key_cfg == 1) {
        commande_nettoyage("rm /etc/key.cfg\r");
        flag_key_cfg = 0;
    }
    if (flag_mdbfs == 1) {
        commande_nettoyage("rm /etc/.no_mdbfsd\r");
        Delay(0.5);
    }
    commande_nettoyage("rm /etc/.prod\r");
    // A failure already reported its own message: it is not followed by a second one.
    if (flag_err != 99 && echec_run == 0) {
        MessagePopup(Texte(Erreur), Texte(OpStop));
        snprintf(buff_Log, sizeof buff_Log, "%s : %s\n", Texte(Erreur), Texte(OpStop));
        Write_Log(buff_Log);
    }
    QuitUserInterface(0);
    return 0;
}
