// loader_dialogue.cpp - small helpers the updater's readings share: the transcript, the log,
// the "raw" command lines that read the port for its whole time-out, and fixed command lines
// through the command layer.
#include "loader.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>

void loader_afficher(const char *texte)
{
    SetCtrlVal(panel1, PANEL_TEXTBOX, texte);
}

void loader_journal(const char *a, const char *b, const char *c)
{
    snprintf(buff_Log, sizeof buff_Log, "%s%s%s", a, b, c);
    Write_Log(buff_Log);
}

int loader_brute(const char *ligne, char *buf, int limite)
{
    ComWrt(portCom, ligne, (int)strlen(ligne));
    int n = ComRd(portCom, buf, limite);
    int m = 0;
    for (int i = 0; i < n; i++)
        if (buf[i])
            buf[m++] = buf[i];
    buf[m] = 0;
    return m;
}

int loader_envoi(const char *ligne, double timeout, int mode, int pre_reponse)
{
    char commande[REPONSE_MAX + 2];
    snprintf(commande, sizeof commande, "%s", ligne);
    return EnvoiCommande(commande, timeout, 100, pre_reponse, 0, mode);
}
