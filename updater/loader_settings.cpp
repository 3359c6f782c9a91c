// loader_settings.cpp - the settings file "Korvex-loader.ini" (12 lines, read at start and
// written at the end of every run) and the Linux settings file "Korvex-loader.cfg".
//
// Korvex-loader.ini:
//   1  1 (run the USB driver step at the next start)      7  *
//   2  *                                                  8  langue (0..4)
//   3..6  ProgData, ProgAppli, ProgM16C, ProgR8C          9  *
//   10 versR8C in decimal, a blank, in hexadecimal (the hexadecimal value is the one read)
//   11 CV1, the reference sum of the co-processor image   12 ***
// The programming flags read from it are not used: they are decided afresh from the
// instrument's versions, so right after reading they are all cleared.
//
// Korvex-loader.cfg (read only, "key = value" lines, '#' comments): the settings that stand
// for the installation on Windows:
//   port = DESCRIPTION | DEVICE PATH | COM NUMBER      (any number of lines; without them the
//                                                        devices of /dev/serial/by-id are listed)
//   model_number_rcdb, model_number_base, model_number_family (four decimal digits each)
//   family = Tessar             sibling = Dremal            support = support@vantiel.example
// Without the file, or without a key in it, the build's values hold: the model numbers are the
// firmware's own (KORVEX_MODEL_NUMBER_*, set by the build), the texts the ones below.
#include "loader.h"
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

int model_number_rcdb = KORVEX_MODEL_NUMBER_RCDB, model_number_base = KORVEX_MODEL_NUMBER_BASE,
    model_number_family = KORVEX_MODEL_NUMBER_FAMILY;
char texte_famille[32] = "Tessar";
char texte_soeur[32] = "Dremal";
char adresse_support[80] = "support@vantiel.example";

namespace {
void chemin_programme(char *chemin, size_t taille, const char *nom)
{
    snprintf(chemin, taille, "%s/%s", RepBuff, nom);
}

// The integer of a line, or `defaut` when the line holds none.
int ligne_entier(const char *ligne, int defaut)
{
    char *fin;
    long v = strtol(ligne, &fin, 10);
    return fin == ligne ? defaut : (int)v;
}

// Line 10: "26 1a" reads as 26 from its hexadecimal half; a line with the decimal value only
// keeps that.
int ligne_versR8C(const char *ligne, int defaut)
{
    int dec, hex;
    int n = sscanf(ligne, "%d %x", &dec, &hex);
    return n == 2 ? hex : n == 1 ? dec : defaut;
}

char *sans_blancs(char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        s[--n] = 0;
    return s;
}

void copier(char *dst, size_t taille, const char *src)
{
    snprintf(dst, taille, "%s", src);
}

// "DESCRIPTION | PATH | NUMBER" into the port table.
void lire_port(char *valeur)
{
    char *champ[3];
    int n = 0;
    for (char *p = valeur; n < 3; n++) {
        champ[n] = p;
        char *bar = strchr(p, '|');
        if (!bar) {
            n++;
            break;
        }
        *bar = 0;
        p = bar + 1;
    }
    if (n == 3)
        pcrt_port_add(sans_blancs(champ[0]), sans_blancs(champ[1]), atoi(champ[2]));
}
}  // namespace

void LireParametres()
{
    char chemin[LOADER_PATH_MAX * 2];
    chemin_programme(chemin, sizeof chemin, FICHIER_INI);
    int h = OpenFile(chemin, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (h < 0) {
        FirstInstall = 0;
        ProgData = ProgAppli = ProgM16C = 1;
        ProgR8C = ProgBoot = 0;
        langue = 1;
        return;
    }
    char ligne[128];
    for (int numero = 1; numero <= 11 && ReadLine(h, ligne, sizeof ligne - 1) >= 0; numero++) {
        switch (numero) {
        case 1: FirstInstall = ligne_entier(ligne, FirstInstall); break;
        case 3: ProgData = ligne_entier(ligne, ProgData); break;
        case 4: ProgAppli = ligne_entier(ligne, ProgAppli); break;
        case 5: ProgM16C = ligne_entier(ligne, ProgM16C); break;
        case 6: ProgR8C = ligne_entier(ligne, ProgR8C); break;
        case 8: langue = ligne_entier(ligne, langue); break;
        case 10: versR8C = ligne_versR8C(ligne, versR8C); break;
        case 11: CV1 = ligne_entier(ligne, CV1); break;
        default: break;
        }
    }
    CloseFile(h);
    ProgData = ProgAppli = ProgM16C = ProgR8C = ProgBoot = 0;
    ProgLoader1 = ProgStrap = ProgLoader2 = 0;
    // A language the tables do not have falls back to English for good.
    if (langue < 0 || langue > 4)
        langue = 1;
}

void EcrireParametres()
{
    char chemin[LOADER_PATH_MAX * 2];
    chemin_programme(chemin, sizeof chemin, FICHIER_INI);
    int h = OpenFile(chemin, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    if (h < 0)
        return;
    if (ProgBoot == 1) {
        ProgData = ProgAppli = ProgM16C = 1;
        ProgR8C = 0;
    }
    FmtFile(h, "1\n*\n%d\n%d\n%d\n%d\n*\n%d\n*\n%d %x\n%d\n***\n", ProgData, ProgAppli,
            ProgM16C, ProgR8C, langue, versR8C, (unsigned)versR8C, CV1);
    CloseFile(h);
}

void LireConfiguration()
{
    char chemin[LOADER_PATH_MAX * 2];
    chemin_programme(chemin, sizeof chemin, FICHIER_CFG);
    int h = OpenFile(chemin, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (h < 0)
        return;
    char ligne[512];
    while (ReadLine(h, ligne, sizeof ligne - 1) >= 0) {
        char *s = sans_blancs(ligne);
        char *egal = strchr(s, '=');
        if (*s == '#' || !egal)
            continue;
        *egal = 0;
        char *cle = sans_blancs(s), *valeur = sans_blancs(egal + 1);
        if (!strcmp(cle, "port"))
            lire_port(valeur);
        else if (!strcmp(cle, "model_number_rcdb"))
            model_number_rcdb = atoi(valeur);
        else if (!strcmp(cle, "model_number_base"))
            model_number_base = atoi(valeur);
        else if (!strcmp(cle, "model_number_family"))
            model_number_family = atoi(valeur);
        else if (!strcmp(cle, "family"))
            copier(texte_famille, sizeof texte_famille, valeur);
        else if (!strcmp(cle, "sibling"))
            copier(texte_soeur, sizeof texte_soeur, valeur);
        else if (!strcmp(cle, "support"))
            copier(adresse_support, sizeof adresse_support, valeur);
    }
    CloseFile(h);
}
