// loader_sequence.cpp - the update sequence on the worker thread, and its error exit.
//
// This build carries no update sequence yet: the worker says so and takes the error exit, so
// that a started update ends as a visible failure (the instrument is put back into its
// application and the markers are removed), never as a success.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>

int EnvoiRS(void *)
{
    const char texte[] = "\nThe update sequence is not available in this build.\n";
    loader_afficher(texte);
    Write_Log(texte);
    EnvoiRS_erreur();
    return 0;
}

void EnvoiRS_erreur()
{
    SetWaitCursor(0);
    if (flag_panel5 == 1) {
        HidePanel(panel5);
        flag_panel5 = 0;
    }
    flag_transfert = 0;
    if (flag_key_cfg == 1) {
        loader_envoi("rm /etc/key.cfg\r", 1);
        flag_key_cfg = 0;
    }
    Reboot4T(0);
    if (panel5 > 0)
        DiscardPanel(panel5);
    panel5 = 0;
    if (flag_mdbfs == 1) {
        Write_Log("rm /etc/.no_mdbfsd\r\n");
        loader_envoi("rm /etc/.no_mdbfsd\r", 1);
        Delay(0.5);
    }
    loader_envoi("rm /etc/.prod\r", 1);
    loader_envoi("shutdown -r\r", 1);
    Delay(5);
    if (flag_err != 99) {
        MessagePopup(Texte(Erreur), Texte(OpStop));
        snprintf(buff_Log, sizeof buff_Log, "%s : %s\n", Texte(Erreur), Texte(OpStop));
        Write_Log(buff_Log);
    }
    if (portCom > 0)
        CloseCom(portCom);
    portCom = 0;
    SetWaitCursor(0);
    EnvoiActif = 0;
    finTrans = 1;
    echec_run = 1;
}
