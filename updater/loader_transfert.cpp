// loader_transfert.cpp - the main panel's actions: the upgrade and clean-up buttons, the search
// for the instrument among the USB serial converters, the preparation of an update, the start
// of the update sequence on the worker thread, and the timer's tick (elapsed time, gauge, the
// blinking warning).
//
// Only a port whose shell answered with its prompt is ever used: a silent port is closed at
// once and the search goes on. Every wait for the instrument is bounded by the command layer's
// time-outs; only the manual-restart pop-ups wait for the user.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>

namespace {
constexpr int PROMPT_MAX = 50;
constexpr int ATTR_CHRONO_APPEARANCE = ATTR_TEXT_BOLD;
const char POINTS_18[] = "..................\n";

int elapsed_seconds;
loader_progres progres;   // the transcript's progress lines, when no panel shows the gauge

bool contient(const char *texte, const char *motif)
{
    return FindPattern(texte, 0, -1, motif, 0, 0) >= 0;
}

void vider_files()
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
}

// A message with its title, logged as "title : text".
void erreur(texte_table titre, const char *texte)
{
    MessagePopup(Texte(titre), texte);
    snprintf(buff_Log, sizeof buff_Log, "%s : %s\n", Texte(Erreur), texte);
    Write_Log(buff_Log);
}

void aucun_com()
{
    erreur(Erreur, Texte(AucunCOM));
    echec_run = 1;
}

void fermer_port()
{
    if (portCom > 0)
        CloseCom(portCom);
    portCom = 0;
}

// The end of a refused or failed detection: the program ends after the search.
void abandon()
{
    fermer_port();
    EnvoiActif = 0;
    finTrans = 1;
    finAppli = 1;
    echec_run = 1;
}

void redemarrage_auto()
{
    loader_envoi("shutdown -r\r", 1);
    loader_afficher(POINTS_18);
    Delay(5);
}

void statut(const char *texte)
{
    char ligne[512];
    snprintf(ligne, sizeof ligne, "%s ", texte);
    SetCtrlVal(panel1, PANEL_STATUS, ligne);
}

// The co-processor probe could not bring the shell back: the user restarts the instrument, the
// markers go and the instrument restarts into its application.
void echec_sonde()
{
    SetWaitCursor(0);
    char texte[512];
    TexteUserBoot(texte, sizeof texte);
    MessagePopup(Texte(MsgAttention), texte);
    Reboot4T(0);
    if (flag_mdbfs == 1) {
        loader_envoi("rm /etc/.no_mdbfsd\r", 1);
        Delay(0.5);
        flag_mdbfs = 0;
    }
    loader_envoi("rm /etc/.prod\r", 1);
    loader_envoi("shutdown -r\r", 1);
    Delay(5);
    abandon();
}

void retirer_marqueurs()
{
    if (flag_key_cfg == 1) {
        loader_envoi("rm /etc/key.cfg\r", 1);
        flag_key_cfg = 0;
    }
    if (flag_mdbfs == 1) {
        loader_envoi("rm /etc/.no_mdbfsd\r", 1);
        Delay(0.5);
    }
}

// The preparation of an update on the instrument whose boot firmware answered.
void preparer()
{
    statut(Texte(attente_1));
    loader_afficher(Texte(deb_attente));
    panel5 = LoadPanel(0, FICHIER_UIR, RES_PANEL5);
    if (panel5 > 0) {
        SetCtrlVal(panel5, 2, Texte(attente_1));
        DisplayPanel(panel5);
    }
    flag_panel5 = 1;
    flag_transfert = 0;
    val_chrono = 0;
    SetWaitCursor(1);

    Lect_Num_Bootloader();

    vider_files();
    loader_envoi("touch /etc/.no_mdbfsd\r", 3);
    flag_mdbfs = 1;
    loader_envoi("touch /etc/.prod\r", 3);
    redemarrage_auto();
    vider_files();

    loader_envoi("m16lsh -r -f -p\r", 10, 3, 9);
    loader_afficher(Texte(deb_attente));
    loader_afficher(".....\n");
    int retour = loader_envoi("\r\n", 1);
    loader_afficher(POINTS_18);
    Delay(5);
    if (retour < 0) {
        echec_sonde();
        return;
    }

    loader_envoi("rm /etc/.prod\r", 3);
    redemarrage_auto();
    vider_files();
    loader_afficher(Texte(procedure));
    loader_afficher(".....\n");

    int lu = Recup_num_versions();
    if (NumModel == model_number_family) {
        retirer_marqueurs();
        SetWaitCursor(0);
        erreur(MsgAttention, Texte(IdentDremal));
        redemarrage_auto();
        abandon();
    } else if (lu < 0) {
        // The application did not answer: the manual restart brings the boot firmware. The
        // sequence's restarts must come back to it, as on the normal road, not to an
        // application that may be the very thing an interrupted update left damaged: both
        // markers are made again here (the restore phase removes them at the end).
        SetWaitCursor(0);
        Reboot4T(0);
        if (flag_key_cfg == 1) {
            loader_envoi("rm /etc/key.cfg\r", 1);
            flag_key_cfg = 0;
        }
        loader_envoi("touch /etc/.no_mdbfsd\r", 3);
        flag_mdbfs = 1;
        loader_envoi("touch /etc/.prod\r", 3);
        ProgAppli = 1;
        ProgM16C = 1;
    } else {
        loader_envoi("touch /etc/.prod\r", 3);
        firstpass = 0;
        redemarrage_auto();
    }
}

// The search: the listed devices in order, until one answers with the shell's prompt. Returns
// false when no device is listed at all (the program stays), true when the search ended.
bool rechercher()
{
    SetWaitCursor(1);
    char descriptions[USB_DEVICES_MAX][PCRT_PORT_DESC];
    char *liste[USB_DEVICES_MAX + 1];
    for (int i = 0; i < USB_DEVICES_MAX; i++) {
        descriptions[i][0] = 0;
        liste[i] = descriptions[i];
    }
    liste[USB_DEVICES_MAX] = nullptr;
    unsigned long nombre = 0;
    if (FT_ListDevices(liste, &nombre, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION) != FT_OK)
        nombre = 0;
    if (nombre == 0) {
        portCom = 0;
        SetWaitCursor(0);
        aucun_com();
        return false;
    }
    if (nombre > USB_DEVICES_MAX)
        nombre = USB_DEVICES_MAX;

    for (int i = 0; i < (int)nombre; i++) {
        int identite = usb_identity(descriptions[i]);
        if (identite == 0 && !flag_clean) {
            MessagePopup(Texte(MsgAttention), Texte(RecoAppli));
            SetCtrlAttribute(panel1, PANEL_GOOP, ATTR_DIMMED, 1);
            SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, 1);
            MessagePopup(Texte(MsgAttention), Texte(chargeAppli));
        }
        FT_HANDLE h = nullptr;
        long numero = -1;
        FT_Open(i, &h);
        FT_GetComPortNumber(h, &numero);
        FT_Close(h);
        portCom = numero < 0 ? 0 : (int)numero;
        if (portCom == 0 || OpenComConfig(portCom, "", 115200, 0, 8, 1, 2048, 2048) < 0) {
            SetWaitCursor(0);
            fermer_port();
            aucun_com();
            return true;
        }
        SetComTime(portCom, 3);
        SetXMode(portCom, 0);
        SetCTSMode(portCom, 0);
        vider_files();
        ComWrt(portCom, "\r", 1);
        char rep[PROMPT_MAX + 2];
        int n = ComRdTerm(portCom, rep, PROMPT_MAX, '$');
        int m = 0;
        for (int k = 0; k < n; k++)
            if (rep[k])
                rep[m++] = rep[k];
        rep[m] = 0;
        if (!contient(rep, "mireth#")) {
            fermer_port();   // never updated: only a port whose shell answered is used
            continue;
        }
        rep[m++] = '$';
        rep[m] = 0;
        loader_afficher(rep);
        loader_journal(rep, "\r\n");
        SetCtrlVal(panel1, PANEL_BOOT_LED, 1);
        SetCtrlAttribute(panel1, PANEL_BOOT_LED, ATTR_LABEL_TEXT, "Boot : On");
        char com[16];
        snprintf(com, sizeof com, "COM%d", (int)portCom);
        SetCtrlVal(panel1, PANEL_COM, com);
        statut(Texte(avert));

        if (identite == 1 || identite == 2) {
            SetWaitCursor(0);
            erreur(MsgAttention, Texte(identite == 1 ? IdentUSB : IdentDremal));
            redemarrage_auto();
            abandon();
            return true;
        }
        if (!flag_clean)
            preparer();
        return true;
    }
    // No listed device answered.
    SetWaitCursor(0);
    aucun_com();
    return true;
}

void quitter()
{
    SetWaitCursor(0);
    EnvoiActif = 0;
    finTrans = 1;
    finAppli = 1;
    QuitUserInterface(0);
}

void lancer_sequence()
{
    finTrans = 0;
    EnvoiActif = 0;
    ResetTimer(0, 0);
    SetCtrlAttribute(panel1, PANEL_TIMER, ATTR_ENABLED, 1);
    SetCtrlAttribute(panel1, PANEL_CHRONO, ATTR_TEXT_COLOR, VAL_RED);
    SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, VAL_RED);
    SetCtrlAttribute(panel1, PANEL_CHRONO, ATTR_CHRONO_APPEARANCE, 1);
    SetCtrlAttribute(panel1, PANEL_GOOP, ATTR_DIMMED, 1);
    SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, 1);
    elapsed_seconds = 0;
    loader_progres_debut(&progres);
    val_chrono = 0;
    RapportDureeFlash = 60.0 * nbMin / 100.0;
    if (current_pool != 1 && CmtNewThreadPool(1, &update_pool) < 0) {
        erreur(Erreur, Texte(OpStop));
        finTrans = 1;
        return;
    }
    current_pool = 1;
    CmtScheduleThreadPoolFunction(update_pool, EnvoiRS, nullptr, &fonctionId);
    CmtSetThreadPoolAttribute(update_pool, ATTR_TP_PROCESS_EVENTS, 0);
}

// "Next..." of the instruction pop-up, or a button pressed with a port already open.
void suivant(int panel)
{
    if (panel2 > 0 && panel == panel2)
        Sortir(panel2, EVENT_CLOSE, nullptr, 0, 0);
    SetActivePanel(panel1);
    SetCtrlVal(panel1, PANEL_GAUGE, 0.0);
    SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_LABEL_TEXT, "0 %");
    SetCtrlVal(panel1, PANEL_CHRONO, "00:00");
    ResetTextBox(panel1, PANEL_TEXTBOX, "");
    if (portCom == 0 && !rechercher())
        return;

    if (portCom <= 0) {
        quitter();
        return;
    }
    loader_afficher("\n..........\n");
    if (finAppli == 1) {
        EnvoiActif = 0;
        finTrans = 1;
        QuitUserInterface(0);
        return;
    }
    if (flag_clean) {
        statut(Texte(attente_1));
        if (suppress_mdbfs() == -1) {
            SetWaitCursor(0);
            fermer_port();
            aucun_com();
        }
        quitter();
        return;
    }
    Delay(1);
    DefaultCtrl(panel1, PANEL_STATUS);
    SetWaitCursor(0);
    lancer_sequence();
}

// The upgrade and clean-up buttons: confirmation (upgrade only) and the boot-mode instructions.
void bouton(int control)
{
    if (control == PANEL_CLEAN)
        flag_clean = 1;
    if (portCom != 0) {
        suivant(0);
        return;
    }
    // The operating-system checks of the Windows program (its version, its USB driver step)
    // have no counterpart on Linux, where the converters need no driver.
    if (!flag_clean && GenericMessagePopup(Texte(procedure), Texte(AvertUtil), Texte(MsgOui),
                                           Texte(MsgNon), nullptr, nullptr, 0, 0, 1, 1, 2) != 1)
        return;
    panel2 = LoadPanel(0, FICHIER_UIR, RES_PANEL2);
    if (panel2 < 0)
        return;
    SetCtrlAttribute(panel2, 5, ATTR_VISIBLE, 0);
    SetCtrlAttribute(panel2, 5, ATTR_DIMMED, 0);
    SetCtrlVal(panel2, 2, Texte(BranchUSB));
    SetCtrlAttribute(panel2, 3, ATTR_LABEL_TEXT, Texte(MsgNext));
    InstallPopup(panel2);
}

void tick()
{
    if (finTrans != 0) {
        SetWaitCursor(0);
        if (finAppli != 0)
            QuitUserInterface(0);
        return;
    }
    if (flag_Reboot4T == 0 && flag_Reboot3T == 0) {
        int pas = (int)interv;
        elapsed_seconds += pas;
        if (flag_transfert == 1)
            val_chrono += pas;
        char temps[16];
        loader_temps_texte(elapsed_seconds, temps, sizeof temps);
        SetCtrlVal(panel1, PANEL_CHRONO, temps);
        // Before the sequence's first estimate there is no ratio: the gauge stands at 0 %.
        double rapport = RapportDureeFlash;
        val_db = rapport > 0 ? val_chrono / rapport : 0;
        if (val_db > 102)
            val_chrono = 0;
        if (Flag_chrono == 1 && val_db > 95)
            val_chrono = 0;
        int pourcent = 100;
        if (flag_green == 0) {
            val_db = rapport > 0 ? val_chrono / rapport : 0;
            SetCtrlVal(panel1, PANEL_GAUGE, (double)val_db);
            pourcent = (int)val_db;
            char label[32];
            loader_jauge_texte(pourcent, label, sizeof label);
            SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_LABEL_TEXT, label);
            if (Flag_chrono == 1 && val_chrono == 0)
                Flag_chrono = 22;
        } else {
            SetCtrlVal(panel1, PANEL_GAUGE, 100.0);
            SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_LABEL_TEXT, "100 %");
            SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, VAL_GREEN);
            flag_green = 1;
        }
        // Nothing draws the gauge and the time in batch mode: the transcript says them now
        // and then, so that a long wait on the instrument is seen to go on.
        char ligne[64];
        if (pcrt_batch() && loader_progres_ligne(&progres, pourcent, elapsed_seconds,
                                                 flag_transfert == 1, ligne, sizeof ligne))
            loader_afficher(ligne);
    }
    if (bit_warnin == 1) {
        bit_warnin = 0;
        statut(Texte(avert));
        if (flag_Reboot4T == 1) {
            SetCtrlVal(panel2, 5, Texte(suivresans));
            SetCtrlAttribute(panel2, 5, ATTR_VISIBLE, 0);
            SetCtrlAttribute(panel2, 5, ATTR_DIMMED, 0);
        }
    } else {
        bit_warnin = 1;
        statut("                            ");
        if (flag_Reboot4T == 1) {
            DefaultCtrl(panel2, 5);
            SetCtrlVal(panel2, 5, Texte(suivresans));
            SetCtrlAttribute(panel2, 5, ATTR_VISIBLE, 1);
            SetCtrlAttribute(panel2, 5, ATTR_DIMMED, 1);
        }
    }
}
}  // namespace

int usb_identity(const char *description)
{
    if (contient(description, "USB <-> Serial"))
        return 1;
    if (contient(description, texte_famille) && contient(description, texte_soeur) &&
        !contient(description, "N"))
        return 2;
    return 0;
}

int Transfert(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_TIMER_TICK) {
        if (panel == panel1 && control == PANEL_TIMER)
            tick();
        return 0;
    }
    if (event != EVENT_COMMIT)
        return 0;
    if (panel == panel1 && control == PANEL_EXIT) {
        flag_err = 99;
        Sortir(panel1, EVENT_CLOSE, nullptr, 0, 0);
    } else if (panel == panel1 && (control == PANEL_GOOP || control == PANEL_CLEAN)) {
        bouton(control);
    } else if (panel == panel2 && control == 3 && flag_Reboot4T == 0) {
        // While a restart pop-up is open its button belongs to the restart's own wait.
        suivant(panel);
    }
    return 0;
}
