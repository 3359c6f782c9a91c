// commande.cpp - the command layer: every command line to the instrument's shell.
//
// EnvoiCommande writes the line, reads its echo, reads the answer in one of four modes, shows
// what came in the transcript (control 26 of the main panel), logs both directions and checks
// the shell prompt "mireth#N$ ". ModeBoot wakes the shell (or runs the prod and unprod scripts)
// and waits for the prompt. traduc_reponse filters an answer down to the characters the answer
// checks work on. Every text test ignores letter case.
//
// Every wait is bounded: each read by the port's time-out, the erase mode's loop over dotted
// lines by the call's own time-out as a whole. Every buffer holds its largest read plus what is
// appended to it, and texts are copied into the shared buffers with their sizes.
#include "loader.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>

namespace {
constexpr int ECHO_MAX = 100;
constexpr int ERASE_TEXT_MAX = 1000;
constexpr int BOOT_ANSWER_MAX = 2000;
constexpr double TIMEOUT_NORMAL = 3.0;
constexpr double TIMEOUT_PROMPT = 10.0;

bool contient(const char *texte, const char *motif)
{
    return FindPattern(texte, 0, -1, motif, 0, 0) >= 0;
}

// Bounded copy and concatenation into the shared buffers: what does not fit is cut.
void ajouter(char *dst, size_t taille, const char *src)
{
    size_t l = strnlen(dst, taille - 1);
    size_t n = strnlen(src, taille - 1 - l);
    memcpy(dst + l, src, n);
    dst[l + n] = 0;
}

void copier(char *dst, size_t taille, const char *src)
{
    dst[0] = 0;
    ajouter(dst, taille, src);
}

void afficher(const char *texte)
{
    SetCtrlVal(panel1, PANEL_TEXTBOX, texte);
}

// Logs the three texts as one entry.
void journal(const char *a, const char *b = "", const char *c = "")
{
    copier(buff_Log, sizeof buff_Log, a);
    ajouter(buff_Log, sizeof buff_Log, b);
    ajouter(buff_Log, sizeof buff_Log, c);
    Write_Log(buff_Log);
}

// Removes the NUL bytes among the first n of buf, keeping the order of the others; returns the
// new length and terminates the text.
int sans_nuls(char *buf, int n)
{
    int m = 0;
    for (int i = 0; i < n; i++)
        if (buf[i])
            buf[m++] = buf[i];
    buf[m] = 0;
    return m;
}

// Reads up to the terminator, once more when nothing at all came, and cleans the text: no NUL
// bytes and a "$" appended. buf holds limite + 2 bytes.
int lire_reponse(char *buf, int limite)
{
    int n = ComRdTerm(portCom, buf, limite, '$');
    if (n <= 0)
        n = ComRdTerm(portCom, buf, limite, '$');
    n = sans_nuls(buf, n > 0 ? n : 0);
    buf[n++] = '$';
    buf[n] = 0;
    return n;
}

// Reads for the whole time-out, at most `limite` bytes; the text read.
int lire_tout(char *buf, int limite)
{
    int n = ComRd(portCom, buf, limite);
    buf[n > 0 ? n : 0] = 0;
    return n;
}

int mode_ordinaire(char *commande, int limite, int copie)
{
    char rep[REPONSE_MAX + 2];
    int n = lire_reponse(rep, limite);
    if (n > 3) {
        afficher(rep);
        afficher("\n");
        journal(rep, "\n");
    }
    afficher("\n");
    if (!contient(rep, "mireth#") && ModeBoot(5) < 0)
        return -1;
    if (!contient(rep, "done") && !flag_clean && !firstpass) {
        afficher(rep);
        afficher("\n");
    }
    ProcessDrawEvents();
    int code = contient(rep, "error:mount") ? -66 : 0;
    journal(rep, "\n");
    copier(reponse, sizeof reponse, " ");
    ajouter(reponse, sizeof reponse, rep);
    ajouter(reponse, sizeof reponse, "\n");
    if (copie)
        memcpy(commande, rep, (size_t)n + 1);   // the caller's line holds limite + 2 bytes
    return code;
}

// The erase: "erase device %s %lu bytes ....\r\n" before, "ok\r\n" after (read by the caller).
void mode_effacement(double timeout)
{
    double fin = pcrt_now() + timeout * pcrt_time_scale();
    for (;;) {
        char texte[ERASE_TEXT_MAX + 2];
        afficher("\n");
        int n = ComRdTerm(portCom, texte, ERASE_TEXT_MAX, '.');
        if (_GetRs232Err() < 0) {
            afficher("\n");
            journal(" \n");
            return;
        }
        texte[n++] = '.';
        texte[n] = 0;
        afficher(texte);
        afficher("\n");
        journal(texte, "\n");
        copier(reponse, sizeof reponse, texte);
        bool court = n < 30, ligne_ok = false;
        if (court) {
            char ligne[ECHO_MAX + 1];
            int m = ComRdTerm(portCom, ligne, ECHO_MAX, '\n');
            ligne[m > 0 ? m : 0] = 0;
            ligne_ok = _GetRs232Err() == 0;
            journal(" ", ligne);
            ajouter(reponse, sizeof reponse, "\n");
            ajouter(reponse, sizeof reponse, ligne);
        }
        if (contient(texte, "please wait some seconds"))
            Delay(6);
        if (!court || !ligne_ok || pcrt_now() >= fin)
            return;
    }
}

// Reads for the whole time-out after a carriage return, shows and logs it.
void lire_passerelle()
{
    char texte[REPONSE_MAX + 2];
    lire_tout(texte, REPONSE_MAX);
    copier(reponse, sizeof reponse, texte);
    traduc_reponse();
    afficher(texte);
    afficher("\n");
    journal(texte, "\n");
}

// The co-processor bridge: m16lsh restarts the co-processor and relays the line.
int mode_passerelle(int pre_reponse)
{
    ComWrt(portCom, "\r", 1);
    lire_passerelle();
    char premier[REPONSE_MAX];
    copier(premier, sizeof premier, reponse);
    if (contient(premier, "please wait some seconds") || contient(premier, "full transparent mode"))
        Delay(6);
    if (contient(rep_buf, "BL")) {
        if (pre_reponse != 9)
            return 0;
        FlushInQ(portCom);
        FlushOutQ(portCom);
        ComWrt(portCom, "9\r\n", 3);
        afficher("9\r\n");
        journal(" ", "9\r\n", "\n");
        Delay(5);
        FlushInQ(portCom);
        FlushOutQ(portCom);
        ComWrt(portCom, "\r", 1);
        lire_passerelle();
        if (contient(reponse, "mireth#")) {
            char texte[REPONSE_MAX + 2];
            copier(texte, sizeof texte, reponse);
            journal(" ", texte, "\n");
            afficher(texte);
            afficher("\n");
            return 0;
        }
    } else {
        Delay(5);
        if (contient(premier, "mireth#"))
            return 0;
    }
    // Last chance: one more carriage return and the prompt.
    char rep[INVITE_BANNIERE_MAX + 2];
    return invite_derniere_chance(rep) >= 0 ? 0 : -99;
}
}  // namespace

int EnvoiCommande(char *commande, double timeout, int limite, int pre_reponse, int copie,
                  int mode)
{
    if (portCom == 0)
        return -1;
    if (limite < 1 || limite > REPONSE_MAX)
        limite = REPONSE_MAX;
    afficher(commande);
    journal(commande, "\n");
    ComWrt(portCom, commande, (int)strlen(commande));
    SetComTime(portCom, timeout);
    Delay(5);

    char echo[ECHO_MAX + 2];
    int n = ComRdTerm(portCom, echo, ECHO_MAX, '\n');
    n = n > 0 ? n : 0;
    echo[n++] = '\n';
    echo[n] = 0;
    journal(" ", echo);
    copier(reponse, sizeof reponse, echo);

    int code = 0;
    switch (mode) {
    case 0:
        code = mode_ordinaire(commande, limite, copie);
        if (code == -1)
            return -1;
        break;
    case 1:
        memset(reponse, 0, sizeof reponse);
        break;
    case 2:
        mode_effacement(timeout);
        break;
    case 3:
        code = mode_passerelle(pre_reponse);
        if (code == -99)
            return -99;   // the port keeps the call's time-out
        break;
    default:
        break;
    }
    SetComTime(portCom, TIMEOUT_NORMAL);
    return code;
}

int lire_invite(char *buf, int limite, const char *motif)
{
    int n = 0;
    buf[0] = 0;
    while (n < limite) {
        int r = ComRdTerm(portCom, buf + n, limite - n, '$');
        bool dollar = _GetRs232Err() == 0 && r >= 0 && n + r < limite;
        n = sans_nuls(buf, n + (r > 0 ? r : 0));
        if (!dollar)
            return -1;
        if (contient(buf, motif))
            return n;
        buf[n++] = '$';   // a "$" of the banner: the prompt is still to come
        buf[n] = 0;
    }
    return -1;
}

int invite_derniere_chance(char *buf)
{
    ComWrt(portCom, "\r", 1);
    int n = lire_invite(buf, INVITE_BANNIERE_MAX, "mireth#");
    if (n < 0 && !buf[0])
        n = lire_invite(buf, INVITE_BANNIERE_MAX, "mireth#");
    return n;
}

int ModeBoot(int mode)
{
    const char *texte = mode == 1 ? "prod\r" : mode == 0 ? "unprod\r" : "\r";
    ComWrt(portCom, texte, (int)strlen(texte));
    Write_Log(texte);

    char echo[BOOT_ANSWER_MAX + 2];
    int n = ComRdTerm(portCom, echo, REPONSE_MAX, '\n');
    echo[n > 0 ? n : 0] = 0;
    if (n > 3)
        afficher(echo);
    afficher("\n");
    Write_Log(echo);

    SetComTime(portCom, TIMEOUT_PROMPT);
    char rep[BOOT_ANSWER_MAX + 2];
    // No "$" that ends the prompt within the time-out: no prompt.
    n = lire_invite(rep, BOOT_ANSWER_MAX, "mireth#");
    if (n < 0)
        return -1;
    SetComTime(portCom, TIMEOUT_NORMAL);
    int p = FindPattern(rep, 0, -1, "mireth#", 0, 0);
    rep[n++] = '$';
    rep[n] = 0;
    if (!contient(rep, "done") && !firstpass && n > 3) {
        afficher("\n");
        afficher(rep);
    }
    journal(rep, "\n");
    return (unsigned char)rep[p + 7] + 10 * mode;
}

int traduc_reponse()
{
    memset(rep_buf, 0, sizeof rep_buf);
    const char *diese = strchr(reponse, '#');
    int p = diese ? (int)(diese - reponse) : 132;
    int n = 0;
    // The answer's own end also ends the scan: what lies behind it in the buffer is not text.
    for (int i = 0; i <= p && i < (int)sizeof reponse && reponse[i]; i++) {
        char c = reponse[i];
        bool garde = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     (c && strchr("-.:/+=*", c));
        if (garde && n < (int)sizeof rep_buf - 1)
            rep_buf[n++] = c;
    }
    return n;
}
