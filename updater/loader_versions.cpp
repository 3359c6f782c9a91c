// loader_versions.cpp - what the instrument carries, and what is to be programmed.
//
// Every reading is a shell command whose answer is filtered down to its letters and digits and
// read at fixed places: the boot firmware's identifier through btb, serial number and model
// from the setup files, the application's and the data image's identifiers with cat, and the
// measurement co-processor's identification with od. Each sets the programming flag of its
// image.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int BRUT_MAX = 2000;
constexpr int IDENT_MAX = 1000;
constexpr int COPIE_LIMITE = 100;
const char POINTS_18[] = "..................\n";

bool lettre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool chiffre(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number of the `largeur` characters at `pos` of the text (its leading digits);
// a field that does not start with a digit leaves *valeur as it was.
void lire_champ(const char *texte, int longueur, int pos, int largeur, int *valeur)
{
    // Example: with rep_buf "...v07r12" and a field at the 7, width 2 gives 7, because the loop
    // stops at the first non-digit 'r'. The loop also stops at `longueur` and at `largeur`
    // characters.
    if (pos >= longueur || !chiffre(texte[pos]))
        return;
    int v = 0;
    for (int i = pos; i < pos + largeur && i < longueur && chiffre(texte[i]); i++)
        v = v * 10 + (texte[i] - '0');
    *valeur = v;
}

// Compares (v, r, b) with (rv, rr, rb) one part at a time. Example: (2,1,9) against (2,2,0) gives
// -1 at r, and b is never looked at.
int comparer(int v, int r, int b, int rv, int rr, int rb)
{
    if (v != rv)
        return v < rv ? -1 : 1;
    if (r != rr)
        return r < rr ? -1 : 1;
    return b < rb ? -1 : b > rb ? 1 : 0;
}

void vider_files()
{
    FlushInQ(portCom);
    FlushOutQ(portCom);
}

// The command with its answer copied back (the line's buffer holds the answer limit + 2);
// false when the instrument gave no answer: then nothing of the line is read as an answer.
bool commande_copie(const char *ligne, char *commande, int taille)
{
    // Clearing the buffer on failure makes the callers' strstr checks for the parameter name fail,
    // so an empty answer is never parsed.
    snprintf(commande, taille, "%s", ligne);
    if (EnvoiCommande(commande, 3, COPIE_LIMITE, 0, 1, 0) < 0) {
        commande[0] = 0;
        return false;
    }
    return true;
}

// The number after `nom` at the start of the answer (blanks skipped); false without it.
bool lire_parametre(const char *reponse_btb, const char *nom, int *valeur)
{
    // Example: " snum.val=1234" with nom "snum.val=" gives 1234. An answer with nothing numeric
    // after the name returns false and leaves *valeur alone.
    const char *p = reponse_btb;
    while (*p == ' ')
        p++;
    size_t n = strlen(nom);
    if (strncmp(p, nom, n) != 0)
        return false;
    char *fin;
    long v = strtol(p + n, &fin, 10);
    if (fin == p + n)
        return false;
    *valeur = (int)v;
    return true;
}

// The listing of a folder: raw "cd" and "ls -al"; when nothing came, one prompt probe. False
// when the instrument does not answer.
bool lister(const char *dossier)
{
    // The answer to "cd" lands in the same buffer and is overwritten unread. Only the listing's
    // length matters, and if it is empty, a ModeBoot result of zero or more still counts as an
    // answer.
    char brut[BRUT_MAX + 2];
    loader_brute(dossier, brut, BRUT_MAX);
    if (loader_brute("ls -al\r", brut, BRUT_MAX) > 0)
        return true;
    return ModeBoot(5) >= 0;
}

// Describes one image's reading: the folder to enter, the cat command, the transcript prefix and
// display name, the three globals that receive v, r and b, the programming flag, and the rule that
// sets that flag.
struct identifiant {
    const char *dossier, *commande, *prefixe_journal, *nom;
    int *v, *r, *b;
    int *flag;
    int (*decision)(int, int, int);
};

// The identifier of an image, "Ma" four digits "vNNrNNbNN", read behind the echo of its cat.
int lire_identifiant(const identifiant &id)
{
    vider_files();
    SetComTime(portCom, 3);
    if (!lister(id.dossier))
        return -1;
    char texte[IDENT_MAX + 2];
    loader_journal(id.prefixe_journal, id.commande, "\n");
    loader_brute(id.commande, texte, IDENT_MAX);
    loader_journal(" ", texte, "\n");
    // Everything after the first prompt is ignored, so only the echo and the file's contents
    // before it are filtered.
    int p = FindPattern(texte, 0, -1, "mireth#", 0, 0);
    if (p < 0) {
        loader_journal(" no prompt\n");
        return -1;
    }
    // A missing file returns 0, not -1. The versions and the flag keep their earlier values, and
    // Recup_num_versions goes on to the next reading.
    if (FindPattern(texte, 0, -1, "cannot", 0, 0) >= 0) {
        loader_journal(" ", id.commande, " : file missing\n");
        return 0;
    }
    memset(rep_buf, 0, sizeof rep_buf);
    int n = garder_alnum(texte, p, rep_buf, sizeof rep_buf);
    // The fixed places follow from the echo. "cat /usr/etc/.build" or "cat /mnt/etc/.build"
    // filters to 14 characters, and "Ma" plus four digits brings that to 20. So 'v' sits at 20
    // with its digits at 21-22, 'r' at 23 with 24-25, and 'b' at 26 with 27-28.
    lire_champ(rep_buf, n, 21, 2, id.v);
    lire_champ(rep_buf, n, 24, 2, id.r);
    lire_champ(rep_buf, n, 27, 2, id.b);
    char ligne[128];
    snprintf(ligne, sizeof ligne, "%s %d %d %d\n", id.nom, *id.v, *id.r, *id.b);
    loader_afficher(ligne);
    Write_Log(ligne);
    *id.flag = id.decision(*id.v, *id.r, *id.b);
    loader_journal(" ", rep_buf, "\n");
    return 0;
}
}  // namespace

// A negative n means no length limit. The copy stops at the first NUL or when dst has taille - 1
// characters, and dst always ends with a NUL. Example: "v02.r05" becomes "v02r05" and the return
// is 6.
int garder_alnum(const char *src, int n, char *dst, int taille)
{
    int m = 0;
    for (int i = 0; (n < 0 || i < n) && src[i] && m < taille - 1; i++)
        if (lettre(src[i]) || chiffre(src[i]))
            dst[m++] = src[i];
    dst[m] = 0;
    return m;
}

int decision_appli(int v, int r, int b)
{
    // The application is programmed below 2.2.0, or whenever its revision is 5. Example: 2.5.3 is
    // not below 2.2.0 but still returns 1.
    return comparer(v, r, b, 2, 2, 0) < 0 || r == 5;
}

int decision_data(int v, int r, int b)
{
    // The data image is programmed when it is below 1.0.9.
    return comparer(v, r, b, 1, 0, 9) < 0;
}

int decision_m16c(int v, int r, int b)
{
    // The co-processor is programmed when it is below 1.4.20.
    return comparer(v, r, b, 1, 4, 20) < 0;
}

int Lect_Num_Bootloader()
{
    vider_files();
    SetWaitCursor(1);
    SetComTime(portCom, 3);
    char brut[BRUT_MAX + 2];
    // The cd and ls answers are read only to drain the port before the btb query.
    loader_brute("cd /usr/share/btb\r", brut, BRUT_MAX);
    loader_brute("ls -al\r", brut, BRUT_MAX);
    loader_afficher("\n");
    char commande[REPONSE_MAX + 2];
    commande_copie("btb -f /usr/share/btb/.boot boot.version\r", commande, sizeof commande);
    if (!strstr(commande, "boot.version")) {
        Write_Log("\n");
        return -1;
    }
    memset(rep_buf, 0, sizeof rep_buf);
    // Only the first 25 characters of the echo and answer are filtered, so the version fields sit
    // at fixed places in rep_buf.
    int n = garder_alnum(commande, 25, rep_buf, sizeof rep_buf);
    // A letter at 15, where the last version digit should be, marks an identifier that cannot be
    // read as numbers, and the boot firmware is then programmed. Otherwise V is one digit at 12, R
    // two digits at 13-14, and B one digit at 15. Example: V = 2 sets both ProgBoot and
    // ProgSans555, while V = 3 clears both.
    if (n > 15 && lettre(rep_buf[15])) {
        ProgBoot = 1;
    } else {
        lire_champ(rep_buf, n, 12, 1, &versBootV);
        lire_champ(rep_buf, n, 13, 2, &versBootR);
        lire_champ(rep_buf, n, 15, 1, &versBootB);
        char ligne[96];
        snprintf(ligne, sizeof ligne, "BootLoader v %d %d %d\n", versBootV, versBootR, versBootB);
        loader_afficher(ligne);
        Write_Log(ligne);
        ProgBoot = versBootV < 3;
        ProgSans555 = versBootV < 3 && versBootV == 2;
    }
    loader_afficher("\n..........\n");
    return 0;
}

int Lect_Num_Appli()
{
    static const identifiant appli = {"cd /usr/etc\r", "cat /usr/etc/.build\r", " ", "\nAppli v",
                                      &versAppliV, &versAppliR, &versAppliB, &ProgAppli,
                                      decision_appli};
    return lire_identifiant(appli);
}

int Lect_Num_Data()
{
    static const identifiant data = {"cd /mnt/etc\r", "cat /mnt/etc/.build\r", "", "Data v",
                                     &versDataV, &versDataR, &versDataB, &ProgData,
                                     decision_data};
    return lire_identifiant(data);
}

int Lect_Num_idm16C()
{
    // The od answer gets a 5-second time-out. It is set back to 3 once the read has come back.
    SetComTime(portCom, 5);
    vider_files();
    if (!lister("cd /var\r"))
        return -1;
    vider_files();
    loader_afficher("\n..........\n");
    const char od[] = "od -hc /var/.idm16c\r";
    ComWrt(portCom, od, (int)strlen(od));
    Delay(2);
    char texte[BRUT_MAX + 2];
    int n = ComRdTerm(portCom, texte, BRUT_MAX, '$');
    if (n <= 0) {
        SetComTime(portCom, 3);
        return -1;
    }
    SetComTime(portCom, 3);
    // NUL bytes in the raw read are squeezed out so that FindPattern and garder_alnum see the
    // whole answer.
    int m = 0;
    for (int i = 0; i < n; i++)
        if (texte[i])
            texte[m++] = texte[i];
    texte[m] = 0;
    loader_journal(" ", texte, "\n");
    int p = FindPattern(texte, 0, -1, "mireth#", 0, 0);
    if (p < 0) {
        loader_journal(" no prompt\n");
        return -1;
    }
    if (FindPattern(texte, 0, -1, "cannot", 0, 0) >= 0) {
        loader_journal(" /var/.idm16c : file missing\n");
        return -1;
    }
    memset(rep_buf, 0, sizeof rep_buf);
    int f = garder_alnum(texte, -1, rep_buf, sizeof rep_buf);
    // Scans the filtered text for 'v', 'r' or 'b' followed by a digit. The echo "od -hc
    // /var/.idm16c" filters to "odhcvaridm16c", where 'v' and 'r' are followed by letters, so the
    // echo sets nothing. A later 'v' or 'r' overwrites an earlier one, and the first 'b' ends the
    // scan.
    for (int i = 0; i < p && i + 1 < f; i++) {
        char c = rep_buf[i];
        if (!chiffre(rep_buf[i + 1]))
            continue;
        if (c == 'v')
            lire_champ(rep_buf, f, i + 1, 2, &versM16CV);
        else if (c == 'r')
            lire_champ(rep_buf, f, i + 1, 2, &versM16CR);
        else if (c == 'b') {
            lire_champ(rep_buf, f, i + 1, 2, &versM16CB);
            break;
        }
    }
    char ligne[96];
    snprintf(ligne, sizeof ligne, "\n version M16C =  %d %d %d\n", versM16CV, versM16CR,
             versM16CB);
    loader_afficher(ligne);
    Write_Log(ligne);
    ProgM16C = decision_m16c(versM16CV, versM16CR, versM16CB);
    loader_afficher("..........\n");
    return 0;
}

int Recup_num_versions()
{
    vider_files();
    // Both markers are created before the restart, and their flags record this so that a failed
    // caller knows to remove them.
    loader_envoi("touch /etc/key.cfg\r", 1);
    flag_key_cfg = 1;
    vider_files();
    loader_envoi("touch /etc/.no_mdbfsd\r", 3);
    flag_mdbfs = 1;
    vider_files();
    Delay(1);
    firstpass = 0;
    SetWaitCursor(1);

    loader_envoi("shutdown -r\r", 1);
    loader_afficher(POINTS_18);
    Delay(5);
    vider_files();
    SetComTime(portCom, 3);
    char brut[BRUT_MAX + 2];
    const char cd[] = "cd /usr/share/btb\r";
    loader_brute(cd, brut, BRUT_MAX);
    loader_journal(cd, "\n");
    loader_journal(" ", brut, "\n");

    char commande[REPONSE_MAX + 2];
    commande_copie("btb -f /usr/share/btb/.fsetup snum.val\r", commande, sizeof commande);
    if (strstr(commande, "snum.val") && lire_parametre(commande, "snum.val=", &NumSerie)) {
        char ligne[128];
        snprintf(ligne, sizeof ligne, "%s %d \n", Texte(ValSNum), NumSerie);
        loader_afficher(ligne);
    }

    // Reset so that a model left from an earlier reading is never kept when the instrument does
    // not answer.
    NumModel = 0;
    commande_copie("btb -f /usr/share/btb/.fsetup setup.model\r", commande, sizeof commande);
    if (strstr(commande, "setup.model")) {
        lire_parametre(commande, "setup.model=", &NumModel);
        char modele[128];
        snprintf(modele, sizeof modele, "%s %x ", Texte(ValModel), (unsigned)NumModel);
        loader_afficher("  \n");
        loader_afficher(modele);
        // Entries are tried in order and the first whose four-digit number appears in the printed
        // line wins. It sets NumModel and shows `affiche` with its suffix, so the base model is
        // shown under the family number with an "N" after it.
        const struct {
            int numero, affiche;
            const char *suffixe;
        } connus[] = {
            {model_number_base, model_number_family, "N"},
            {model_number_rcdb, model_number_rcdb, ""},
            {model_number_family, model_number_family, ""},
        };
        for (const auto &c : connus) {
            char chiffres[16];
            snprintf(chiffres, sizeof chiffres, "%04d", c.numero);
            if (FindPattern(modele, 0, -1, chiffres, 0, 0) < 0)
                continue;
            NumModel = c.numero;
            char ligne[128];
            snprintf(ligne, sizeof ligne, "%s %04d%s ", Texte(ValModel), c.affiche, c.suffixe);
            loader_afficher(ligne);
            loader_journal(" ", ligne, "\n");
            break;
        }
        SetWaitCursor(0);
        SetWaitCursor(1);
        // The image readings run only when the model query answered. The data image is read only
        // if the application's reading did not return -1, and the co-processor only if both
        // succeeded.
        if (Lect_Num_Appli() != -1 && Lect_Num_Data() != -1)
            Lect_Num_idm16C();
    }
    // The key.cfg marker is removed on every path and its flag cleared. This send's result is the
    // return value, and preparer takes a negative one to mean that the application did not answer.
    int r = loader_envoi("rm /etc/key.cfg\r", 1);
    flag_key_cfg = 0;
    SetWaitCursor(0);
    return r;
}
