// loader_m16c.cpp - programming the measurement co-processor through the instrument's bridge
// (m16lsh -r -f -p) and the co-processor's resident bootloader menu.
//
// flash_M16C probes the bridge (the bootloader answers "BL", choice 9 brings the instrument's
// shell back), starts it again, erases the eight program blocks (choice 8), checks them blank
// (choice 1), downloads the S-record image with classic 128-byte XMODEM and 8-bit sums (choice
// 4) and leaves with choice 9, after which the instrument's shell must answer.
//
// Every wait is bounded. The waits on the step's watchdog (Flag_chrono, set to 22 by the main
// panel's timer) also end when the step's estimate has passed on the clock, so they end without
// the timer as well; the waits for "Start", "OK" and "BL#" have bounds of their own, and a block
// that gets no answer at all is sent again a bounded number of times.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr unsigned char SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr int BLOC = 128;
constexpr int TRAME = BLOC + 4;
constexpr int ECHECS_MAX = 5;         // failed answers in a row to one block
constexpr int SILENCES_MAX = 10;      // unanswered sendings in a row of one block
constexpr int BLOCS_EFFACES = 8;
constexpr double BORNE_START = 30;    // seconds for "Start" after the download's choice
constexpr double BORNE_OK = 120;      // seconds for "OK" after EOT (the image is programmed)
constexpr double BORNE_BL = 30;       // seconds for the menu's "BL#" after "OK"
constexpr int QUEUE_MOTIF = 16;       // bytes kept from one read to the next for a split word

bool contient(const char *texte, const char *motif)
{
    return FindPattern(texte, 0, -1, motif, 0, 0) >= 0;
}

void vider_files()
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
}

void ecrire(const char *texte)
{
    ComWrt(portCom, texte, (int)strlen(texte));
}

int sans_nuls(char *buf, int n)
{
    int m = 0;
    for (int i = 0; i < n; i++)
        if (buf[i])
            buf[m++] = buf[i];
    buf[m] = 0;
    return m;
}

// The end of a wait: found, or given up (the watchdog expired, the bound passed).
enum class attente { trouve, expiree };

// Reads at most `taille` bytes at a time (the port's time-out each) until the text read holds
// `motif`; a word split between two reads is found too. The last read is left in `dernier`
// (taille + QUEUE_MOTIF + 1 bytes). With `surveille` the step's watchdog ends the wait as well;
// `borne` seconds of the clock end it in any case.
attente attendre(const char *motif, int taille, double borne, bool surveille, char *dernier)
{
    double fin = pcrt_seconds() + borne;
    size_t garde = 0;   // bytes of the read before, kept in front of this one
    dernier[0] = 0;
    for (;;) {
        int n = ComRd(portCom, dernier + garde, taille);
        size_t l = garde + (size_t)sans_nuls(dernier + garde, n > 0 ? n : 0);
        flag_transfert = 1;
        if (contient(dernier, motif))
            return attente::trouve;
        if ((surveille && Flag_chrono > 1) || pcrt_seconds() >= fin)
            return attente::expiree;
        garde = l < QUEUE_MOTIF ? l : QUEUE_MOTIF;
        memmove(dernier, dernier + l - garde, garde);
        dernier[garde] = 0;
    }
}

// Appends text to `reponse`, cut at its size.
void ajouter_reponse(const char *texte)
{
    size_t l = strnlen(reponse, sizeof reponse - 1);
    size_t n = strnlen(texte, sizeof reponse - 1 - l);
    memcpy(reponse + l, texte, n);
    reponse[l + n] = 0;
}

double borne_etape()
{
    return nbMin * 60.0;
}

void montrer(const char *texte)
{
    loader_afficher(texte);
}

// One block of choice 8: "8", the block's digit, "o"; then "k" and the menu's "BL#2".
// Returns 1 when the block answered "Ok", 0 when not, -1 when the wait for "k" expired.
int effacer_bloc(int b, int *expire_bl)
{
    char lu[1000 + QUEUE_MOTIF + 2] = "";
    vider_files();
    ecrire("8");
    Delay(0.5);
    char chiffre[2] = {(char)('0' + b), 0};
    ecrire(chiffre);
    Delay(0.5);
    FlushOutQ(portCom);
    ecrire("o");
    Flag_chrono = 1;
    if (attendre("k", 1000, borne_etape(), true, lu) == attente::expiree)
        return -1;
    montrer(" - ");
    loader_journal(lu, "\n");
    FlushInQ(portCom);
    int ok = contient(lu, "Ok") ? 1 : 0;
    ecrire("\r\n");
    Flag_chrono = 1;
    char bl[500 + QUEUE_MOTIF + 2] = "";
    if (attendre("BL#2", 500, borne_etape(), true, bl) == attente::expiree)
        *expire_bl = 1;
    loader_journal(bl, "\n");
    vider_files();
    return ok;
}

int etape_8()
{
    flag_transfert = 1;
    montrer("8\r");
    int resultat = 0, comptes = 0, expire_bl = 0;
    for (int b = 0; b < BLOCS_EFFACES; b++) {
        int r = effacer_bloc(b, &expire_bl);
        if (r < 0) {
            resultat = -1;
            break;
        }
        comptes += r;
        if (comptes == BLOCS_EFFACES && resultat == 0) {
            montrer("Ok");
            resultat = 1;
        }
    }
    if (expire_bl)
        resultat = -1;
    montrer("\n");
    return resultat;
}

// Choice 1: the blank check answers one "Block d: Ok" line a block; filtered, the letter k of
// each stands at 9, 18 ... 90.
int etape_1()
{
    ecrire("1");
    montrer("1\r");
    char lu[500 + 2];
    int n = ComRd(portCom, lu, 500);
    n = sans_nuls(lu, n > 0 ? n : 0);
    loader_journal(lu, "\n");
    reponse[0] = 0;
    ajouter_reponse(lu);
    traduc_reponse();
    int resultat = 0;
    bool k = contient(rep_buf, "Ok");
    for (int p = 9; p <= 90; p += 9)
        k = k && rep_buf[p] == 'k';
    if (k) {
        montrer("Ok\r");
        resultat = 1;
    }
    ecrire("\r\n");
    Flag_chrono = 1;
    char bl[500 + QUEUE_MOTIF + 2] = "";
    if (attendre("BL#2", 500, borne_etape(), true, bl) == attente::expiree)
        resultat = -1;
    loader_journal(bl, "\n");
    vider_files();
    montrer(bl);
    montrer("\n");
    return resultat;
}

// The image file as text, in a zero-filled buffer of its size plus one block; its length up to
// the first zero byte (a zero byte ends the text). NULL when it cannot be read.
unsigned char *lire_image(const char *chemin, long *longueur)
{
    FILE *f = fopen(chemin, "rb");
    if (!f)
        return nullptr;
    unsigned char *buf = nullptr;
    long taille = 0;
    if (fseek(f, 0, SEEK_END) == 0 && (taille = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
        (buf = static_cast<unsigned char *>(calloc((size_t)taille + BLOC, 1)))) {
        size_t n = fread(buf, 1, (size_t)taille, f);
        *longueur = (long)strnlen((const char *)buf, n);
    }
    fclose(f);
    return buf;
}

// One frame: the block's text (the last one repeated end to end to fill 128 bytes), SOH, the
// number, its complement, the sum. Returns true when it must go out byte by byte: a zero byte
// before its end, or a fill that went beyond the frame.
bool construire_trame(unsigned char *trame, const unsigned char *texte, long reste, int bloc)
{
    int n = reste < BLOC ? (int)reste : BLOC;
    trame[0] = SOH;
    trame[1] = (unsigned char)bloc;
    trame[2] = (unsigned char)~bloc;
    bool deborde = false;
    for (int i = 0; i < BLOC; i++)
        trame[3 + i] = texte[i % n];
    if (n < BLOC && BLOC % n != 0)
        deborde = true;
    unsigned char somme = 0;
    for (int i = 0; i < BLOC; i++)
        somme = (unsigned char)(somme + trame[3 + i]);
    trame[TRAME - 1] = somme;
    bool zero = false;
    for (int i = 0; i < TRAME - 1; i++)
        zero = zero || trame[i] == 0;
    return zero || deborde;
}

void envoyer_trame(const unsigned char *trame, bool octet_par_octet)
{
    if (!octet_par_octet) {
        ComWrt(portCom, (const char *)trame, TRAME);
        Delay(0.05);
        return;
    }
    ComWrt(portCom, (const char *)trame, 3);
    for (int i = 3; i < TRAME; i++) {
        ComWrtByte(portCom, trame[i]);
        Delay(0.01);
    }
}

// The block loop: 0, or -4 when a block failed five times in a row (or never got an answer).
int envoyer_blocs(const unsigned char *image, long longueur)
{
    unsigned char trame[TRAME];
    long offset = 0;
    int bloc = 1, echecs = 0, silences = 0;
    while (offset < longueur) {
        bool octets = construire_trame(trame, image + offset, longueur - offset, bloc);
        envoyer_trame(trame, octets);
        if (_GetRs232Err() < 0)
            return -4;
        int c = ComRdByte(portCom);
        if (RapportDureeFlash > 0 && val_chrono / RapportDureeFlash > 102)
            val_chrono = 0;
        if (c == ACK) {
            offset += BLOC;
            bloc = (bloc + 1) & 0xFF;
            echecs = silences = 0;
            continue;
        }
        if (c < 0) {   // silence: the same block again, uncounted, within a bound
            echecs = 0;
            if (++silences == SILENCES_MAX)
                return -4;
            continue;
        }
        silences = 0;
        if (c == NAK)
            Delay(0.1);
        if (++echecs == ECHECS_MAX)
            return -4;
        Delay(0.1);
    }
    return 0;
}

// Shown and logged, then both queues emptied.
void montrer_lu(const char *lu)
{
    montrer(lu);
    montrer("\n");
    loader_journal(lu, "\n");
    vider_files();
}
}  // namespace

int SendXModem(const char *chemin, int)
{
    vider_files();
    ecrire("4");
    Delay(0.5);
    FlushOutQ(portCom);
    ecrire("o");
    Flag_chrono = 1;
    SetComTime(portCom, 3);
    char lu[2000 + QUEUE_MOTIF + 2] = "";
    if (attendre("Start", 1000, BORNE_START, false, lu) == attente::expiree) {
        loader_journal(" ", lu, "\n");
        SetComTime(portCom, 3);
        flag_transfert = 0;
        return -4;
    }
    montrer_lu(lu);
    montrer("\r");
    SetComTime(portCom, 5);
    flag_transfert = 1;
    long longueur = 0;
    unsigned char *image = lire_image(chemin, &longueur);
    int resultat = image ? envoyer_blocs(image, longueur) : -4;
    free(image);
    if (resultat != 0) {
        flag_transfert = 0;
        SetComTime(portCom, 3);
        return resultat;
    }

    ComWrtByte(portCom, EOT);
    Delay(5);
    if (ComRdByte(portCom) != ACK) {
        resultat = -4;
    } else {
        SetComTime(portCom, 3);
        if (attendre("OK", 1000, BORNE_OK, false, lu) == attente::expiree)
            resultat = -4;
        montrer_lu(lu);
        ecrire("\r\n");
        if (resultat == 0 && attendre("BL#", 1000, BORNE_BL, false, lu) == attente::expiree)
            resultat = -4;
        montrer_lu(lu);
    }

    vider_files();
    ecrire("9");
    Delay(5);
    ecrire("\r\n");
    SetComTime(portCom, 5);
    if (lire_invite(lu, 2000, "mireth#2") >= 0) {
        loader_journal(lu, "\n");
        montrer(lu);
        montrer("\n");
    } else if (resultat == 0) {
        resultat = -1;
    }
    flag_transfert = 0;
    SetComTime(portCom, 3);
    return resultat;
}

int EnvoiCommande_m16lsh(const char *commande, double timeout, int, int choix, int, int)
{
    if (portCom == 0)
        return -1;
    vider_files();
    montrer(commande);
    loader_journal(commande, "\n");
    ecrire(commande);
    Delay(5);
    SetComTime(portCom, timeout);
    char echo[102];
    int n = ComRdTerm(portCom, echo, 100, '\n');
    echo[n > 0 ? n : 0] = 0;
    loader_journal(" ", echo, "\n");
    montrer(echo);
    montrer("\n");
    reponse[0] = 0;
    ajouter_reponse(echo);

    ecrire("\r");
    Delay(1);
    bool bl = false;
    for (int i = 0; i < 5 && !bl; i++) {
        char lu[1000 + 2];
        n = ComRd(portCom, lu, 1000);
        if (n <= 0)
            continue;
        sans_nuls(lu, n);
        montrer(lu);
        loader_journal(lu, "\n");
        ajouter_reponse(lu);
        traduc_reponse();
        bl = contient(reponse, "BL");
    }
    if (!bl || choix != 9) {
        SetComTime(portCom, 3);
        return -99;
    }
    vider_files();
    ecrire("9\r\n");
    montrer("9\r\n");
    loader_journal(" ", "9\r\n", "\n");
    Delay(5);
    vider_files();
    ecrire("\r");
    char lu[INVITE_BANNIERE_MAX + 2];
    n = ComRd(portCom, lu, 1000);
    sans_nuls(lu, n > 0 ? n : 0);
    reponse[0] = 0;
    ajouter_reponse(lu);
    traduc_reponse();
    montrer(lu);
    montrer("\n");
    loader_journal(lu, "\n");
    if (contient(lu, "mireth#")) {
        SetComTime(portCom, 3);
        return 0;
    }
    if (invite_derniere_chance(lu) >= 0) {
        SetComTime(portCom, 3);
        return 0;
    }
    return -99;
}

int FlashBlockM16C(int etape)
{
    SetComTime(portCom, 3);
    int r = etape == 8 ? etape_8() : etape == 1 ? etape_1() : 0;
    flag_transfert = 0;
    return r;
}

int flash_M16C()
{
    vider_files();
    SetWaitCursor(1);
    SetCtrlVal(panel1, Groupes[2].erase, 1);
    EnvoiRS_etape(3);
    int r = EnvoiCommande_m16lsh("m16lsh -r -f -p\r", 3, 100, 9, 0, 0);
    if (r < 0) {
        if (r == -99) {
            char texte[512];
            TexteUserBoot(texte, sizeof texte);
            MessagePopup(Texte(MsgAttention), texte);
        }
        return -1;
    }
    loader_envoi("m16lsh -r -f -p\r", 10, 3);
    flag_transfert = 1;
    if (FlashBlockM16C(8) != 1 || FlashBlockM16C(1) != 1) {
        flag_transfert = 0;
        return -1;
    }
    EnvoiRS_etape(16);
    SetCtrlVal(panel1, Groupes[2].write, 1);
    flag_transfert = 1;
    char chemin[LOADER_PATH_MAX + 64];
    snprintf(chemin, sizeof chemin, "%s/%s/%s", RepBuff, DOSSIER_VERSION, FICHIER_M16C);
    loader_journal(FICHIER_M16C, "\n");
    r = SendXModem(chemin, 0);
    flag_transfert = 0;
    return r == 0 ? 0 : -1;
}
