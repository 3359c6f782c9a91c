// programmer_srec.cpp - the Motorola S-record reader into an image window of `Buffer`, and the
// check of the co-processor image against its reference sum CV1.
//
// The reader goes one character at a time; carriage returns and line feeds are skipped wherever
// they stand. S0, S1 and S9 have 2 address bytes, S2 and S8 3, S3 and S7 4; S7, S8 and S9 end
// the file. A record's sum (count, address and data bytes) is added to Checksum67 once its last
// data byte is read; the low byte of that sum plus the checksum byte must be 0xFF. An S4, S5 or
// S6 record, an unknown type, a character that is not a hex digit or a bad checksum makes the
// reader skip the rest of the file: the data read so far stays in the buffer and the result is
// -5, as when the file ends before its termination record.
#include "loader.h"
#include "programmer.h"
#include <cstdio>
#include <cstring>

namespace {
constexpr int SREC_FIN_MANQUANTE = -5;

int car_suivant(FILE *f)
{
    int c;
    do
        c = fgetc(f);
    while (c == '\r' || c == '\n');
    return c;
}

// The next byte as two hex digits, or -1.
int octet_suivant(FILE *f)
{
    int h = chiffre_hex(car_suivant(f));
    if (h < 0)
        return -1;
    int l = chiffre_hex(car_suivant(f));
    return l < 0 ? -1 : h * 16 + l;
}

// Address bytes of a record type, 0 for a type that is not read.
int octets_adresse(int type)
{
    switch (type) {
    case '0': case '1': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
    }
}

// One record: 1 when it ended the file, 0 for another good record, or a negative result.
int lire_enregistrement(FILE *f, unsigned long debut, unsigned long taille)
{
    int c = car_suivant(f);
    if (c == EOF)
        return SREC_FIN_MANQUANTE;
    if (c != 'S')
        return -2;
    int type = car_suivant(f);
    int na = octets_adresse(type);
    if (na == 0)
        return SREC_FIN_MANQUANTE;
    int somme = 0;
    int compte = octet_suivant(f);
    if (compte < 0)
        return SREC_FIN_MANQUANTE;
    somme += compte;
    unsigned long adresse = 0;
    for (int i = 0; i < na; i++, compte--) {
        int b = octet_suivant(f);
        if (b < 0)
            return SREC_FIN_MANQUANTE;
        somme += b;
        adresse = adresse << 8 | (unsigned long)b;
    }
    if (compte < 1)
        return SREC_FIN_MANQUANTE;
    for (int i = 0; i < compte - 1; i++, adresse++) {
        int b = octet_suivant(f);
        if (b < 0)
            return SREC_FIN_MANQUANTE;
        somme += b;
        if (adresse >= debut && adresse - debut < taille)
            Buffer[adresse - debut] = (unsigned char)b;
    }
    if (compte > 1)
        Checksum67 += somme;
    int cs = octet_suivant(f);
    if (cs < 0 || ((somme + cs) & 0xFF) != 0xFF)
        return SREC_FIN_MANQUANTE;
    return type >= '7' ? 1 : 0;
}
}  // namespace

int chiffre_hex(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int ReadHexFile(const char *chemin, int kind)
{
    unsigned long debut, taille;
    if (!fenetre_programme(kind, &debut, &taille))
        return PROGRAMMER_KIND_INVALIDE;
    memset(Buffer, 0xFF, taille);
    FILE *f = fopen(chemin, "r");
    if (!f)
        return -1;
    int r;
    while ((r = lire_enregistrement(f, debut, taille)) == 0) {
    }
    fclose(f);
    return r == 1 ? 0 : r;
}

int detection_code_Appli()
{
    Checksum67 = 0;
    char chemin[LOADER_PATH_MAX * 2];
    snprintf(chemin, sizeof chemin, "%s/%s/%s", RepBuff, DOSSIER_VERSION, FICHIER_M16C);
    ReadHexFile(chemin, 0);
    return Checksum67 == CV1 ? 0 : 2;
}
