// loader_sequence.cpp - the update sequence on the worker thread: its start, the boot images,
// the application and the data image, the co-processor step, and its error exit.
//
// One pass, strictly ordered: start, boot images (when the boot firmware is old), application,
// data, co-processor (loader_m16c.cpp), then the restore phases (loader_restauration.cpp), which
// end the run themselves. Every image is checked before the first erase. Every failure takes the
// one error exit, which removes the updater's markers and puts the instrument back into its
// application, unless it has none it can start (its partition erased and not written again,
// or the new application did not start): the instrument then keeps "/etc/.prod" and starts
// into its boot firmware until a run completes.
// The error exit's one message names the step and the cause (loader_echec.cpp).
//
// Every partition is programmed the same way: erase with "boot -e", wait for the erase's "ok",
// then XMODEM-1K into "xmodem -r -k" on the same partition. The wait for "ok" is bounded by the
// erase step's own estimate and searches all that its reads brought, so an "ok" split between
// two reads is seen; an "error" there (the partition could not be erased) is a failure at once.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
const char POINTS_18[] = "..................\n";
constexpr int LECTURE_OK = 50;          // bytes of one read while the erase runs
constexpr int CUMUL_OK = 500;           // the erase's text kept for the search of "ok"

// Group indexes of Groupes (loader_state.cpp).
enum : int { G_DATA, G_APPLI, G_M16C, G_BOOT1, G_STRAP, G_BOOT2 };

// One partition of the update: its device, its image file, its group, its erase estimate.
struct partition_maj {
    const char *device;
    const char *fichier;
    int groupe;
    int estimation;    // minutes
    bool journal_lf;   // the xmodem line logged with a line feed (else a carriage return)
};
const partition_maj P_INTERIM = {"/dev/hd/hdb", "korvex-interim-boot.elf", G_BOOT1, 10, false};
const partition_maj P_STRAP = {"/dev/hd/hdf", "korvex-stage1.bin", G_STRAP, 5, false};
const partition_maj P_BOOT = {"/dev/hd/hdb", "korvex-boot.elf", G_BOOT2, 14, false};
const partition_maj P_APPLI = {"/dev/hd/hdc", "korvex-app.elf", G_APPLI, 10, true};
const partition_maj P_DATA = {"/dev/hd/hdd", "hddimg_k9347.bin", G_DATA, 3, true};

// 1 from the application's erase until its image has gone whole: the instrument then holds no
// application it can start.
int appli_effacee;

bool contient(const char *texte, const char *motif)
{
    return FindPattern(texte, 0, -1, motif, 0, 0) >= 0;
}

void vider_files()
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
}

void chemin_image(const char *fichier, char *chemin, size_t taille)
{
    snprintf(chemin, taille, "%s/%s/%s", RepBuff, DOSSIER_VERSION, fichier);
}

void griser_groupe(int g, int flag)
{
    const groupe_image &G = Groupes[g];
    for (int c : {G.label, G.erase, G.write, G.fourth})
        SetCtrlAttribute(panel1, c, ATTR_DIMMED, flag == 0 ? 1 : 0);
}

// Waits for the erase's "ok": reads of at most 50 bytes with the port's time-out, all kept
// (the last CUMUL_OK bytes) and searched together. 0 on "ok", -1 on "error" or when the step's
// estimate has passed without it.
int attendre_ok(int minutes)
{
    char cumul[CUMUL_OK + LECTURE_OK + 2] = "";
    int n_cumul = 0;
    double fin = pcrt_seconds() + minutes * 60.0;
    for (;;) {
        char lu[LECTURE_OK + 2] = "";
        int n = ComRd(portCom, lu, LECTURE_OK);
        flag_transfert = 1;
        for (int i = 0; i < n; i++)
            if (lu[i])
                cumul[n_cumul++] = lu[i];
        cumul[n_cumul] = 0;
        if (contient(cumul, "error")) {
            loader_afficher(cumul);
            loader_afficher("\n");
            loader_journal(" ", cumul, "\n");
            return -1;
        }
        if (contient(cumul, "ok")) {
            loader_afficher(cumul);
            loader_afficher("\n");
            loader_journal(cumul, "\r");
            return 0;
        }
        if (pcrt_seconds() >= fin) {
            loader_journal(" ", cumul, "\n");
            return -1;
        }
        if (n_cumul > CUMUL_OK) {   // keeps a tail long enough for a split word
            memmove(cumul, cumul + n_cumul - 8, 8);
            n_cumul = 8;
        }
    }
}

// The partition procedure: erase, wait for "ok", XMODEM-1K. 0 or -1.
int programmer(const partition_maj &p, bool chrono_pendant_transfert)
{
    const groupe_image &G = Groupes[p.groupe];
    SetCtrlVal(panel1, G.erase, 1);
    memset(reponse, 0, sizeof reponse);
    char ligne[REPONSE_MAX + 2];
    snprintf(ligne, sizeof ligne, "boot -e %s\r", p.device);
    if (EnvoiCommande(ligne, 300, 100, 0, 0, 2) != 0) {
        echec_cause(CauseSilence);
        return -1;
    }
    if (!contient(reponse, "erase device")) {
        echec_cause(CauseEffacement, p.device);
        return -1;
    }
    EnvoiRS_etape(p.estimation);
    if (attendre_ok(p.estimation) != 0) {
        echec_cause(CauseEffacement, p.device);
        return -1;
    }
    val_chrono = 0;
    SetCtrlVal(panel1, G.write, 1);
    flag_transfert = chrono_pendant_transfert ? 1 : 0;

    snprintf(ligne, sizeof ligne, "xmodem -r -k %s\r", p.device);
    loader_journal(ligne, p.journal_lf ? "\n" : "\r");
    char chemin[LOADER_PATH_MAX + 64];
    chemin_image(p.fichier, chemin, sizeof chemin);
    loader_journal(p.fichier, " \n");
    return SendXModem1k(chemin, ligne) == 0 ? 0 : -1;
}

// "shutdown -r", the dotted line, 5 s, then the prompt. 0 or -1.
int redemarrer()
{
    loader_envoi("shutdown -r\r", 1);
    loader_afficher(POINTS_18);
    Delay(5);
    if (ModeBoot(5) < 0) {
        echec_cause(CauseRedemarrage);
        return -1;
    }
    return 0;
}

// One image this run sends: there and sound, else logged and named as the failure's cause.
bool image_prete(const char *fichier)
{
    char chemin[LOADER_PATH_MAX + 64];
    chemin_image(fichier, chemin, sizeof chemin);
    long taille = 0;
    const char *const *defaut = GetFileInfo(chemin, &taille)
                                    ? image_defaut(chemin, genre_image(fichier))
                                    : MsgErreurOuvertureFichier;
    if (!defaut)
        return true;
    loader_journal(Texte(defaut), " on ", chemin);
    Write_Log("\n");
    echec_cause(defaut, fichier);
    return false;
}

// Every image this run sends must be there and sound before anything is sent or erased.
bool images_pretes()
{
    const partition_maj *liste[] = {&P_INTERIM, &P_STRAP, &P_BOOT, &P_APPLI, &P_DATA};
    bool toutes = true;
    for (const partition_maj *p : liste) {
        bool utile = p->groupe == G_APPLI || p->groupe == G_DATA ||
                     (ProgBoot == 1 && (p->groupe != G_BOOT1 || ProgSans555 == 0));
        if (utile && !image_prete(p->fichier))
            toutes = false;
    }
    return image_prete(FICHIER_M16C) && toutes;
}

int demarrer()
{
    EnvoiActif = 0;
    finTrans = 0;
    echec_etape(EtapeDebut);
    if (!images_pretes())
        return -1;
    loader_envoi("stty -ixon\r", 1);
    vider_files();
    if (flag_key_cfg == 1) {
        if (loader_envoi("rm /etc/key.cfg\r", 1) < 0) {
            ModeBoot(5);
            if (loader_envoi("rm /etc/key.cfg\r", 1) < 0) {
                echec_cause(CauseSilence);
                return -1;
            }
        }
        flag_key_cfg = 0;
    }
    ProgData = ProgAppli = ProgM16C = 1;
    int total = 38 + 16 + 14 + (ProgBoot == 1 ? 15 : 0) - (ProgSans555 == 1 ? 9 : 0);
    nbMin = total;
    RapportDureeFlash = total;
    char texte[128];
    snprintf(texte, sizeof texte, "%s >= %d mn", Texte(duree), total);
    SetCtrlVal(panel1, PANEL_DUREE, texte);
    if (flag_panel5)
        HidePanel(panel5);
    flag_panel5 = 0;
    return 0;
}

int images_boot()
{
    vider_files();
    echec_etape(EtapeBoot);
    ProgStrap = 1;
    ProgLoader1 = ProgSans555 == 0 ? 1 : 0;
    ProgLoader2 = 1;
    griser_groupe(G_BOOT1, ProgLoader1);
    griser_groupe(G_STRAP, ProgStrap);
    griser_groupe(G_BOOT2, ProgLoader2);
    if (ProgSans555 != 1) {
        if (programmer(P_INTERIM, true) != 0)
            return -1;
        flag_transfert = 0;
        if (ModeBoot(1) < 0) {
            echec_cause(CauseRedemarrage);
            return -1;
        }
    }
    vider_files();
    if (programmer(P_STRAP, true) != 0 || programmer(P_BOOT, true) != 0)
        return -1;
    flag_transfert = 0;
    SetWaitCursor(0);
    loader_envoi("shutdown\r", 1);
    loader_afficher(POINTS_18);
    if (RebootT(0) < 0 && RebootT(0) < 0) {
        echec_cause(CauseRedemarrage);
        return -1;
    }
    return 0;
}

int appli_data_m16c()
{
    vider_files();
    Delay(1);
    echec_etape(EtapeAppli);
    EnvoiRS_etape(16);
    if (redemarrer() != 0)
        return -1;
    griser_groupe(G_APPLI, ProgAppli);
    if (flash_Appli() < 0 || redemarrer() != 0)
        return -1;

    echec_etape(EtapeData);
    EnvoiRS_etape(38);
    griser_groupe(G_DATA, ProgData);
    if (flash_DATA() < 0 || redemarrer() != 0)
        return -1;

    echec_etape(EtapeM16C);
    EnvoiRS_etape(14);
    griser_groupe(G_M16C, ProgM16C);
    ModeBoot(5);
    if (flash_M16C() < 0) {
        echec_cause(CauseM16C);
        return -1;
    }
    return 0;
}
}  // namespace

void EnvoiRS_etape(int minutes)
{
    nbMin = minutes;
    flag_transfert = 0;
    val_chrono = 0;
    RapportDureeFlash = minutes * 60.0 / 100.0;
}

int flash_Appli()
{
    appli_effacee = 1;
    if (programmer(P_APPLI, true) != 0)
        return -1;
    appli_effacee = 0;
    return 0;
}

int flash_DATA()
{
    int r = programmer(P_DATA, false);
    flag_transfert = 0;
    return r;
}

int EnvoiRS(void *)
{
    appli_effacee = 0;
    if (demarrer() != 0 || (ProgBoot == 1 && images_boot() != 0) || appli_data_m16c() != 0) {
        EnvoiRS_erreur();
        return 0;
    }
    EnvoiRS_restauration();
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
    // Without an application it can start the instrument stays with its boot firmware, at
    // the next power-on as well: "shutdown -r" hands the marker's presence to its loader. A
    // new application that did not start gets the marker back (if a shell still hears it),
    // and the user is told to start the boot firmware by its keys.
    bool sans_appli = echec_cause_est(CauseAppliDemarrage);
    if (appli_effacee)
        Write_Log("/etc/.prod kept: the application's partition holds no whole image\n");
    else if (sans_appli)
        loader_envoi("touch /etc/.prod\r", 1);
    else
        loader_envoi("rm /etc/.prod\r", 1);
    loader_envoi("shutdown -r\r", 1);
    Delay(5);
    if (flag_err != 99) {
        char texte[LOG_MAX];
        echec_message(texte, sizeof texte,
                      appli_effacee ? ConseilRelancer : sans_appli ? ConseilModeBoot : ConseilFermer);
        MessagePopup(Texte(Erreur), texte);
        snprintf(buff_Log, sizeof buff_Log, "%s : %s\n", Texte(Erreur), texte);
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
