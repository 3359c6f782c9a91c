// programmer.cpp - the M16C (and R8C) standard serial I/O programming commands over the
// updater's COM port, and the programming of an image window from `Buffer`.
//
// Frames are written whole from SerialOutputBuffer; answers are read into SerialInputBuffer
// with the port's current time-out; ReturnCount holds the count of the last write or read. The
// waits after each command are fixed pauses. Nothing of the update sequence calls this module.
#include "loader.h"
#include "programmer.h"
#include "pcrt.h"
#include <cstring>
#include <initializer_list>

unsigned char Buffer[BUFFER_TAILLE];
unsigned char BufferProgram[256];
unsigned char SerialOutputBuffer[300];
unsigned char SerialInputBuffer[300];
int ReturnCount;
int Checksum67;

namespace {
constexpr double ATTENTE_COMMANDE = 0.1;
constexpr int PAGE = 256;

int ecrire(int n)
{
    ReturnCount = ComWrt(portCom, (const char *)SerialOutputBuffer, n);
    return ReturnCount;
}

int lire(int n)
{
    ReturnCount = ComRd(portCom, (char *)SerialInputBuffer, n);
    return ReturnCount;
}

void commande(std::initializer_list<unsigned char> octets, double attente)
{
    int n = 0;
    for (unsigned char b : octets)
        SerialOutputBuffer[n++] = b;
    ecrire(n);
    if (attente > 0)
        Delay(attente);
}
}  // namespace

bool fenetre_programme(int kind, unsigned long *debut, unsigned long *taille)
{
    if (kind == 0) {
        *debut = 0x80000;
        *taille = 512 * 1024;
        return true;
    }
    if (kind == 1) {
        *debut = 0xC000;
        *taille = 16 * 1024;
        return true;
    }
    return false;
}

int FlashIdCodeCheck(const unsigned char idcode[7])
{
    const unsigned char entete[5] = {0xF5, 0xDF, 0xFF, 0x0F, 0x07};
    memcpy(SerialOutputBuffer, entete, 5);
    memcpy(SerialOutputBuffer + 5, idcode, 7);
    return ecrire(12) == 12 ? 0 : -13;
}

void FlashClearStatusRegister()
{
    commande({0x50}, ATTENTE_COMMANDE);
}

int FlashReadStatusRegister()
{
    commande({0x70}, ATTENTE_COMMANDE);
    if (lire(2) < 2)
        return -14;
    return SerialInputBuffer[0] * 256 + SerialInputBuffer[1];
}

int FlashVersionData()
{
    commande({0xFB}, ATTENTE_COMMANDE);
    return lire(8) < 8 ? -14 : 0;
}

int FlashLockBitStatus()
{
    commande({0x71, 0xFF, 0x0F}, ATTENTE_COMMANDE);
    return lire(1) < 1 ? -14 : SerialInputBuffer[0];
}

void FlashLockBitEnable(int on)
{
    commande({(unsigned char)(on ? 0x7A : 0x75)}, ATTENTE_COMMANDE);
}

void FlashBlockErase(unsigned long block)
{
    commande({0x20, (unsigned char)(block >> 8), 0x0F, 0xD0}, ATTENTE_COMMANDE);
}

void FlashEraseAllBlocks()
{
    commande({0xA7, 0xD0}, 0);
}

int FlashPageProgram(unsigned long adresse, int kind)
{
    SerialOutputBuffer[0] = 0x41;
    SerialOutputBuffer[1] = (unsigned char)(adresse >> 8);
    SerialOutputBuffer[2] = (unsigned char)(adresse >> 16);
    memcpy(SerialOutputBuffer + 3, BufferProgram, PAGE);
    int n = ecrire(PAGE + 3);
    Delay(kind == 1 ? 0.33 : 0.11);
    return n == PAGE + 3 ? 0 : -17;
}

int FlashProgram(const unsigned char idcode[7], int kind)
{
    unsigned long debut, taille;
    if (!fenetre_programme(kind, &debut, &taille))
        return PROGRAMMER_KIND_INVALIDE;
    // The ID code locations, counted back from the window's end.
    static const int recul[7] = {33, 29, 21, 17, 13, 9, 5};
    for (int i = 0; i < 7; i++)
        Buffer[taille - recul[i]] = idcode[i];
    for (unsigned long a = 0; a < taille; a += PAGE) {
        memcpy(BufferProgram, Buffer + a, PAGE);
        bool vide = true;
        for (int i = 0; i < PAGE && vide; i++)
            vide = BufferProgram[i] == 0xFF;
        if (vide)
            continue;
        int r = FlashPageProgram(debut + a, kind);
        if (r != 0)
            return r;
    }
    return 0;
}
