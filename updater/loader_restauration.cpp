// loader_restauration.cpp - the instrument restored after programming: the phases of the
// update sequence after the co-processor step.
//
// 1 back from the co-processor (restart, the PC-link marker removed), 2 the card's file system
// made again and its free size checked, 3 the setup files removed, 4 the co-processor's own
// configuration volume made again through the bridge (its adjustment file kept), 5 a manual
// restart that ends the bridge, 6 closing: the application starts once and re-creates the
// setup files, the clock is set, the application starts for good, the success pop-up.
//
// The co-processor's lines of phase 4 ("umount /etc", "mkfs ... /dev/hd/hdb"...) would make
// the instrument's own volumes again were its own shell to receive them, so they are sent only
// once the bridge has said that it relays ("full transparent mode").
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char POINTS_18[] = "..................\n";
constexpr int BRUT_MAX = 2000;
constexpr long MEM_MIN = 8300000;    // free bytes a fresh card must offer

// How a phase ends: on, the error exit, the user-boot failure, or that failure with a line.
enum class fin { suite, erreur, user_boot, user_boot_ligne };

long Memmem;

bool contient(const char *texte, const char *motif)
{
    return FindPattern(texte, 0, -1, motif, 0, 0) >= 0;
}

void vider_files()
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
}

// The serial probe: after a serial error the prompt is asked for, and its result stands for
// the step's. True when the step may go on.
bool sonde(int resultat)
{
    if (_GetRs232Err() < 0)
        resultat = ModeBoot(5);
    return resultat >= 0;
}

// A raw line: written directly, logged, answered by one read within the port's time-out.
void brute(const char *ligne)
{
    char lu[BRUT_MAX + 2];
    loader_journal(ligne, "\n");
    loader_brute(ligne, lu, BRUT_MAX);
    loader_journal(" ", lu, "\n");
}

int envoi(const char *ligne, double timeout, int limite = 100, int copie = 0)
{
    char commande[REPONSE_MAX + 2];
    snprintf(commande, sizeof commande, "%s", ligne);
    return EnvoiCommande(commande, timeout, limite, 0, copie, 0);
}

void afficher_attente()
{
    if (panel5 <= 0)
        panel5 = LoadPanel(0, FICHIER_UIR, RES_PANEL5);
    if (panel5 > 0) {
        DefaultCtrl(panel5, 2);
        SetCtrlVal(panel5, 2, Texte(attente_fin));
        DisplayPanel(panel5);
    }
    flag_panel5 = 1;
}

void cacher_attente()
{
    if (flag_panel5 && panel5 > 0)
        HidePanel(panel5);
    flag_panel5 = 0;
}

// "shutdown -r" and its dotted line; its result is not looked at.
void redemarrage()
{
    envoi("shutdown -r\r", 1);
    loader_afficher(POINTS_18);
}

void phase_1()
{
    SetCtrlVal(panel1, PANEL_GAUGE, 100.0);
    SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_LABEL_TEXT, "100 %");
    SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, VAL_GREEN);
    flag_green = 1;
    afficher_attente();
    redemarrage();
    loader_afficher("\n");
    Delay(10);
    vider_files();
    loader_afficher("\r\nplease wait some seconds\r\n\n..........\n");
    Write_Log("rm /etc/.no_mdbfsd\r\n");
    envoi("rm /etc/.no_mdbfsd\r", 1);
    flag_mdbfs = 0;
    Delay(1);
    ModeBoot(5);
    SetComTime(portCom, 3);
}

// The free size from the "df /mem" answer: a header line, the free blocks, two tabs, the free
// bytes. False when no number can be read (Memmem then keeps its value).
bool lire_memmem(const char *texte)
{
    const char *p = strchr(texte + 1, '\n');   // past the blank and the header line
    if (!p)
        return false;
    char *fin = nullptr;
    strtol(p + 1, &fin, 10);
    if (fin == p + 1 || fin[0] != '\t' || fin[1] != '\t')
        return false;
    const char *q = fin + 2;
    long v = strtol(q, &fin, 10);
    if (fin == q)
        return false;
    Memmem = v;
    return true;
}

fin phase_2()
{
    envoi("umount /mem\r", 2);
    envoi("mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0\r", 2);
    envoi("mount -t ufsx /dev/hd/sd0 /mem\r", 2);
    if (!sonde(0))
        return fin::erreur;
    char commande[REPONSE_MAX + 2] = "df /mem\r";
    EnvoiCommande(commande, 1, 100, 0, 1, 0);
    lire_memmem(reponse);
    if (Memmem <= MEM_MIN)
        MessagePopup(Texte(Erreur), Texte(MessageErreurMEMSD));
    vider_files();
    return fin::suite;
}

fin phase_3()
{
    firstpass = 0;
    SetWaitCursor(1);
    envoi("rm /etc/.setup\r", 1);
    envoi("rm /etc/.bsetup\r", 1);
    return sonde(0) ? fin::suite : fin::erreur;
}

// One line of the co-processor's volume table.
struct ligne_m16c {
    const char *ligne;
    double pause;      // seconds before it
    int limite;
    fin sur_echec;     // on a negative result
    fin sur_mount;     // on -66
};

fin phase_4()
{
    loader_afficher("\r\nplease wait some seconds\r\n");
    char commande[REPONSE_MAX + 2] = "m16lsh -r -f\r";
    int r = EnvoiCommande(commande, 10, 100, 0, 0, 3);
    bool relais = contient(reponse, "full transparent mode");
    vider_files();
    Delay(5);
    firstpass = 1;
    if (r < 0 || !relais) {
        echec_cause(CauseBridge);
        return fin::user_boot_ligne;
    }

    static const ligne_m16c table[] = {
        {"umount /etc\r", 0, 100, fin::user_boot, fin::suite},
        {"mount -t ufs /dev/hd/hdb /etc\r", 0, 100, fin::suite, fin::user_boot_ligne},
        {"umount /etc\r", 0, 300, fin::user_boot, fin::user_boot},
        {"mkfs -t ufs -n 120 -b 1000 -d /dev/hd/hdb\r", 0, 300, fin::user_boot, fin::user_boot},
        {"mount -t ufs /dev/hd/hdb /etc\r", 1, 300, fin::user_boot, fin::user_boot},
        {"mount -t ufs /dev/hd/hdc /mnt\r", 1, 300, fin::suite, fin::user_boot_ligne},
    };
    for (const ligne_m16c &l : table) {
        Delay(l.pause);
        r = envoi(l.ligne, 4, l.limite);
        if (r == -66)
            return l.sur_mount == fin::suite ? l.sur_echec : l.sur_mount;
        if (r < 0 && l.sur_echec != fin::suite)
            return l.sur_echec;
    }
    vider_files();
    r = envoi("rm /etc/.adjust\r", 4, 300);
    vider_files();
    if (!sonde(r))
        return fin::user_boot;
    brute("cd /mnt\r");
    brute("ls -al\r");
    if (!sonde(r))
        return fin::user_boot;
    vider_files();
    r = envoi("cp /mnt/.adjust /etc\r", 4, 300);
    vider_files();
    brute("rm /etc/.oldadj\r");
    brute("cd /etc\r");
    vider_files();
    brute("ls -al\r");
    vider_files();
    if (!sonde(r))
        return fin::user_boot;
    brute("cp /etc/.adjust /etc/.oldadj\r");
    vider_files();
    brute("cd /etc\r");
    vider_files();
    brute("ls -al\r");
    vider_files();
    if (!sonde(0))
        return fin::user_boot;
    envoi("umount /mnt\r", 3, 300);
    return fin::suite;
}

bool reboot4t_deux_fois()
{
    return Reboot4T(0) >= 0 || Reboot4T(0) >= 0;
}

fin phase_6()
{
    afficher_attente();
    vider_files();
    firstpass = 0;
    SetWaitCursor(1);
    envoi("rm /etc/.setup\r", 1);
    envoi("rm /etc/.bsetup\r", 1);
    SetWaitCursor(0);
    firstpass = 1;
    Delay(0.5);
    if (!sonde(envoi("rm /etc/.prod\r", 1)))
        return fin::erreur;
    firstpass = 0;
    SetWaitCursor(1);
    redemarrage();
    SetWaitCursor(0);
    flag_transfert = 0;
    Delay(5);
    if (!reboot4t_deux_fois()) {
        echec_cause(CauseRedemarrage);
        return fin::erreur;
    }
    loader_afficher("\n");
    loader_afficher(Texte(fin_procedure));
    loader_afficher("\n\nplease wait some seconds\n");
    afficher_attente();
    SetWaitCursor(1);
    if (!sonde(Lect_way("setup"))) {
        echec_cause(CauseAppliDemarrage);
        return fin::erreur;
    }
    firstpass = 0;
    SetWaitCursor(1);
    redemarrage();
    SetWaitCursor(0);
    Delay(5);
    cacher_attente();
    if (panel5 > 0)
        DiscardPanel(panel5);
    panel5 = 0;
    flag_transfert = 0;
    return fin::suite;
}

void succes()
{
    GenericMessagePopup(Texte(procedure), Texte(OpFin), Texte(BoutonFin), nullptr, nullptr,
                        nullptr, 0, 0, 1, 1, 0);
    if (portCom > 0)
        CloseCom(portCom);
    portCom = 0;
    bit_warnin = 1;
    SetCtrlVal(panel1, PANEL_STATUS, "                             ");
    finTrans = 1;
    finAppli = 1;
    EnvoiActif = 1;
    QuitUserInterface(0);
}

// The user-boot failure: the pop-up (the waiting panel hidden, or kept with a line), 2 s.
void echec_user_boot(bool ligne)
{
    SetWaitCursor(0);
    if (!ligne)
        cacher_attente();
    char texte[512];
    TexteUserBoot(texte, sizeof texte);
    MessagePopup(Texte(MsgAttention), texte);
    if (ligne) {
        loader_afficher(Texte(finOp));
        loader_afficher("\n");
    }
    Delay(2);
}
}  // namespace

void EnvoiRS_restauration()
{
    echec_etape(EtapeRestauration);
    phase_1();
    fin f = phase_2();
    if (f == fin::suite)
        f = phase_3();
    if (f == fin::suite)
        f = phase_4();
    if (f == fin::suite) {
        SetWaitCursor(0);
        f = reboot4t_deux_fois() ? fin::suite : fin::erreur;
        if (f == fin::erreur)
            echec_cause(CauseRedemarrage);
    }
    if (f == fin::suite)
        f = phase_6();
    if (f == fin::suite) {
        succes();
        return;
    }
    // The phases name the causes they alone know; the others are the instrument's silence, or
    // the co-processor's volume that could not be made again.
    if (!echec_cause_connue())
        echec_cause(f == fin::erreur ? CauseSilence : CauseVolumeM16C);
    if (f != fin::erreur)
        echec_user_boot(f == fin::user_boot_ligne);
    EnvoiRS_erreur();
}
