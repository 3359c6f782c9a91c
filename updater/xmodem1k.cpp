// xmodem1k.cpp - the XMODEM-1K sender: one image file into the instrument's `xmodem -r -k`.
//
// Packets of 1029 bytes: STX, block number, its complement, 1024 data bytes (zeros past the end
// of the file) and the CRC-16/XMODEM of the data, high byte first. The receiver asks for CRC
// mode with "C", answers each packet with ACK, NAK or CAN, and acknowledges the final EOT; then
// the shell's prompt comes back.
//
// Every wait is bounded: the handshake and each packet's answer give up after a bounded number
// of stray bytes, and a packet's answer after a bounded number of silent 15-s reads. A failure
// names its cause for the update's error message (loader_echec.cpp).
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr unsigned char STX = 0x02, ACK = 0x06, NAK = 0x15, CAN = 0x18, EOT = 0x04;
constexpr int PAQUET_DONNEES = 1024;
constexpr int PAQUET_TAILLE = PAQUET_DONNEES + 5;
constexpr int NAK_MAX = 6;            // NAKs in a row for one packet that end the transfer
constexpr int SILENCES_MAX = 4;       // silent 15-s reads in a row that end the transfer
constexpr int PARASITES_MAX = 4096;   // other bytes tolerated while waiting for one answer
constexpr double DUREE_TRANSFERT_MIN = 20;   // the progress scale of every transfer, minutes

unsigned short crc_table[256];

void crc_init()
{
    if (crc_table[1])
        return;
    for (int i = 0; i < 256; i++) {
        unsigned short crc = (unsigned short)(i << 8);
        for (int b = 0; b < 8; b++)
            crc = (unsigned short)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        crc_table[i] = crc;
    }
}

void afficher_octet(int c)
{
    char texte[3] = {(char)c, '\n', 0};
    SetCtrlVal(panel1, PANEL_TEXTBOX, texte);
    Write_Log(texte);
}

// The whole file followed by 1024 zero bytes; NULL when it cannot be read whole.
unsigned char *lire_image(const char *chemin, long *taille)
{
    FILE *f = fopen(chemin, "rb");
    if (!f)
        return nullptr;
    unsigned char *buf = nullptr;
    if (fseek(f, 0, SEEK_END) == 0 && (*taille = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<unsigned char *>(calloc((size_t)*taille + PAQUET_DONNEES, 1));
        if (buf && fread(buf, 1, (size_t)*taille, f) != (size_t)*taille) {
            free(buf);
            buf = nullptr;
        }
    }
    fclose(f);
    return buf;
}

// Waits for the first "C"; false after a time-out or too many other bytes.
bool attendre_c()
{
    for (int i = 0; i <= PARASITES_MAX; i++) {
        int c = ComRdByte(portCom);
        if (c < 0)
            return false;
        afficher_octet(c);
        if (c == 'C')
            return true;
    }
    return false;
}

void construire_paquet(unsigned char *paquet, const unsigned char *donnees, int bloc)
{
    paquet[0] = STX;
    paquet[1] = (unsigned char)bloc;
    paquet[2] = (unsigned char)~bloc;
    memcpy(paquet + 3, donnees, PAQUET_DONNEES);
    unsigned short crc = crc16_ccitt(donnees, PAQUET_DONNEES);
    paquet[PAQUET_TAILLE - 2] = (unsigned char)(crc >> 8);
    paquet[PAQUET_TAILLE - 1] = (unsigned char)crc;
}

// The receiver's answer to one packet: ACK, NAK, CAN, or -4 when it never came.
int reponse_paquet()
{
    int silences = 0, parasites = 0;
    for (;;) {
        if (val_db > 102)
            val_chrono = 0;
        int c = ComRdByte(portCom);
        if (c == ACK || c == NAK || c == CAN)
            return c;
        if (c < 0) {
            if (++silences == SILENCES_MAX)
                return -4;
            continue;
        }
        afficher_octet(c);
        if (++parasites > PARASITES_MAX)
            return -4;
    }
}

// Sends every packet; 0, -1 (six NAKs in a row), -2 (cancelled) or -4 (no answer).
int envoyer_paquets(const unsigned char *image, long taille)
{
    unsigned char paquet[PAQUET_TAILLE];
    long offset = 0;
    int bloc = 1, naks = 0;
    while (offset < taille) {
        construire_paquet(paquet, image + offset, bloc);
        ComWrt(portCom, (const char *)paquet, PAQUET_TAILLE);
        flag_transfert = 1;
        int r = reponse_paquet();
        if (r == ACK) {
            bloc = (bloc + 1) & 0xFF;
            offset += PAQUET_DONNEES;
            naks = 0;
        } else if (r == NAK) {
            if (++naks == NAK_MAX)
                return -1;
        } else if (r == CAN) {
            return -2;
        } else {
            return -4;
        }
    }
    return 0;
}

// EOT, its ACK, then the shell's prompt.
int terminer_transfert()
{
    ComWrtByte(portCom, EOT);
    Delay(1);
    if (ComRdByte(portCom) != ACK) {
        echec_cause(CauseTransfert);
        return -4;
    }
    Delay(5);
    SetComTime(portCom, 10);
    char texte[102];
    int n = ComRdTerm(portCom, texte, 100, '$');
    texte[n > 0 ? n : 0] = 0;
    SetCtrlVal(panel1, PANEL_TEXTBOX, texte);
    SetCtrlVal(panel1, PANEL_TEXTBOX, "\n");
    snprintf(buff_Log, sizeof buff_Log, " \r%s", texte);
    Write_Log(buff_Log);
    if (FindPattern(texte, 0, -1, "mireth#", 0, 0) < 0) {
        echec_cause(CauseFinTransfert);
        return -4;
    }
    SetComTime(portCom, 3);
    return 0;
}
}  // namespace

unsigned short crc16_ccitt(const unsigned char *data, int longueur)
{
    crc_init();
    unsigned short crc = 0;
    for (int i = 0; i < longueur; i++)
        crc = (unsigned short)((crc << 8) ^ crc_table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

int SendXModem1k(const char *chemin, char *commande)
{
    long taille = 0;
    unsigned char *image = lire_image(chemin, &taille);
    if (!image) {
        echec_cause(ImageIllisible, chemin);
        return -4;
    }
    if (EnvoiCommande(commande, 3, 100, 0, 0, 1) != 0 || !attendre_c()) {
        free(image);
        echec_cause(CauseRecepteur);
        return -4;
    }
    SetComTime(portCom, 15);
    ComRdByte(portCom);   // the receiver's next "C", or nothing
    SetCtrlVal(panel1, PANEL_TEXTBOX, "\r");
    val_chrono = 0;
    RapportDureeFlash = 60.0 * DUREE_TRANSFERT_MIN / 100.0;
    flag_transfert = 0;
    int r = envoyer_paquets(image, taille);
    free(image);
    if (r != 0) {
        echec_cause(r == -2 ? CauseAnnule : CauseTransfert);
        return r;
    }
    return terminer_transfert();
}
