// loader_reboot.cpp - the manual restarts (the user restarts the instrument into its boot
// firmware by its keys, then the shell's prompt is awaited), the clean-up of the marker files,
// and the setting of the instrument's clock from the PC's.
//
// A restart pop-up waits for its button without limit: the user's hands are the only way on.
// What follows it is bounded by the port's time-outs.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>

namespace {
constexpr int BRUT_MAX = 2000;
const char POINTS_18[] = "..................\n";

int sans_nuls(char *buf, int n)
{
    int m = 0;
    for (int i = 0; i < n; i++)
        if (buf[i])
            buf[m++] = buf[i];
    buf[m] = 0;
    return m;
}

struct redemarrage {
    int ressource;
    texte_table *instruction;
    volatile int *flag;
    bool attente_cachee;    // the waiting panel is hidden and the panels redrawn first
    bool ligne_aide;        // the pop-up's hint line (control 5)
    bool texte_avant_saut;  // the prompt's text is shown before the line break
};

// Shows the pop-up (unless sans_popup), then awaits the prompt once its button was pressed.
int redemarrer(const redemarrage &r, int sans_popup)
{
    int *handle = r.ressource == RES_PANEL2 ? &panel2 : &panel4;
    bool charge = false;
    if (r.attente_cachee) {
        if (flag_panel5)
            HidePanel(panel5);
        flag_panel5 = 0;
        ProcessDrawEvents();
    }
    if (!sans_popup) {
        SetWaitCursor(0);
        *r.flag = 1;
        *handle = LoadPanel(0, FICHIER_UIR, r.ressource);
        charge = *handle > 0;
        if (charge) {
            if (r.ligne_aide) {
                SetCtrlAttribute(*handle, 5, ATTR_VISIBLE, 0);
                SetCtrlAttribute(*handle, 5, ATTR_DIMMED, 0);
            }
            SetCtrlVal(*handle, 2, Texte(*r.instruction));
            SetCtrlAttribute(*handle, 3, ATTR_LABEL_TEXT, Texte(MsgNext));
            InstallPopup(*handle);
            for (;;) {
                int panel = 0, control = 0;
                GetUserEvent(1, &panel, &control);
                if ((panel == *handle && control == 3) || panel == 0)
                    break;
            }
            RemovePopup(*handle);
        }
        Write_Log("##### manual reboot #####\r\n");
    } else {
        Delay(5);
        Write_Log("\r\n");
    }
    if (!sans_popup)
        Delay(5);
    SetComTime(portCom, 10);
    char texte[BRUT_MAX + 2];
    int n = ComRdTerm(portCom, texte, BRUT_MAX, '$');
    SetComTime(portCom, 3);
    n = sans_nuls(texte, n > 0 ? n : 0);
    int resultat = -1;
    if (FindPattern(texte, 0, -1, "mireth#", 0, 0) >= 0) {
        texte[n++] = '$';
        texte[n] = 0;
        loader_journal(" ", texte, "\n");
        if (r.texte_avant_saut) {
            loader_afficher(texte);
            loader_afficher("\n");
        } else {
            loader_afficher("\n");
            loader_afficher(texte);
        }
        ProcessDrawEvents();
        resultat = 0;
    }
    SetWaitCursor(1);
    if (charge)
        DiscardPanel(*handle);
    *r.flag = 0;
    return resultat;
}
}  // namespace

int Reboot4T(int sans_popup)
{
    static const redemarrage r = {RES_PANEL2, &Instruc4, &flag_Reboot4T, true, true, false};
    return redemarrer(r, sans_popup);
}

int RebootT(int sans_popup)
{
    static const redemarrage r = {RES_PANEL4, &Instruc1, &flag_RebootT, false, false, true};
    return redemarrer(r, sans_popup);
}

int suppress_mdbfs()
{
    bool echec = loader_envoi("rm /etc/key.cfg\r", 1) != 0;
    echec |= loader_envoi("rm /etc/.no_mdbfsd\r", 1) != 0;
    flag_mdbfs = 0;
    firstpass = 1;
    echec |= loader_envoi("rm /etc/.prod\r", 1) != 0;
    firstpass = 0;
    SetWaitCursor(1);
    loader_envoi("shutdown -r\r", 1);
    loader_afficher(POINTS_18);
    SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, 1);
    ProcessDrawEvents();
    Delay(5);
    if (!echec)
        MessagePopup("Clean-up", Texte(RepairFin));
    finTrans = 1;
    finAppli = 0;
    EnvoiActif = 0;
    SetWaitCursor(0);
    return echec ? -1 : 0;
}

int Lect_way(const char *nom)
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
    snprintf(heurecom, sizeof heurecom, "%s", TimeStr());
    snprintf(datecom, sizeof datecom, "%s", DateStr());
    SetComTime(portCom, 10);
    char texte[BRUT_MAX + 2];
    loader_brute("cd /etc\r", texte, BRUT_MAX);
    int n = loader_brute("ls -al\r", texte, BRUT_MAX);
    if (n <= 0) {
        ModeBoot(5);   // wakes the shell for the caller; the clock is not set without a listing
        return -1;
    }
    SetComTime(portCom, 3);
    texte[n++] = '$';
    texte[n] = 0;
    if (FindPattern(texte, 0, -1, "mireth#", 0, 0) < 0)
        return 0;
    if (FindPattern(texte, 0, -1, "cannot", 0, 0) >= 0) {
        loader_journal(" ", texte, "\n");
        return -1;
    }
    size_t l = strnlen(texte, sizeof reponse - 1);
    memcpy(reponse, texte, l);
    reponse[l] = 0;
    traduc_reponse();
    loader_afficher(texte);
    loader_afficher("\n");
    loader_journal(rep_buf, "\n");
    if (FindPattern(rep_buf, 0, -1, nom, 0, 0) < 0)
        return -1;

    char date[32];
    snprintf(date, sizeof date, "date %.2s%.2s%.2s%.2s%.4s\r", datecom, datecom + 3, heurecom,
             heurecom + 3, datecom + 6);
    ComWrt(portCom, date, (int)strlen(date));
    loader_journal(date, "\n");
    n = loader_brute("", texte, BRUT_MAX);
    loader_journal(" ", texte, "\n");
    if (n <= 0)
        return -1;
    texte[n++] = '$';
    texte[n] = 0;
    loader_afficher(texte);
    loader_afficher("\n");
    loader_journal(texte, "\n");
    return FindPattern(texte, 0, -1, "mireth#", 0, 0) >= 0 ? 0 : -1;
}
