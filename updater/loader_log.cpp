// loader_log.cpp - the log: "Korvex.log" in the program folder (the header of the last start)
// and the dated log "Temp_Loader/Korvex_MM_DD_hh_mm.log" at the root of drive C: (on Linux the
// folder pcrt_drive_root names), which receives every entry of the run.
//
// Two starts within one minute name the same dated log. The second appends its header and
// entries after the first run's instead of truncating them, so no run's log is lost.
#include "loader.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
void entete_log(char *texte, size_t taille)
{
    snprintf(texte, taille,
             "LOG SEQUENCE FLASH Korvex\r==========================\r%s - %s\n"
             "Loader version number :  v%d.%02d  \n",
             datecom, heurecom, LOADER_VERSION_MAJOR, LOADER_VERSION_MINOR);
}
}  // namespace

void DebuterLog()
{
    char entete[256];
    entete_log(entete, sizeof entete);

    char dossier[LOADER_PATH_MAX] = "";
    char racine[LOADER_PATH_MAX];
    if (pcrt_drive_root('C', racine, sizeof racine) == 0) {
        int n = snprintf(dossier, sizeof dossier, "%s/Temp_Loader", racine);
        if (n > 0 && (size_t)n < sizeof dossier)
            MakeDir(dossier);   // an existing folder is fine
        else
            dossier[0] = 0;
    }

    char chemin[LOADER_PATH_MAX * 2];
    snprintf(chemin, sizeof chemin, "%s/%s", RepBuff, FICHIER_LOG);
    int ptLog = OpenFile(chemin, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    if (ptLog >= 0)
        FmtFile(ptLog, "%s", entete);

    // Month, day, hour and minutes from "MM-DD-YYYY" and "hh:mm:ss".
    TitreLog[0] = 0;
    if (dossier[0]) {
        int n = snprintf(TitreLog, sizeof TitreLog, "%s/Korvex_%.2s_%.2s_%.2s_%.2s.log", dossier,
                         datecom, datecom + 3, heurecom, heurecom + 3);
        if (n < 0 || (size_t)n >= sizeof TitreLog)
            TitreLog[0] = 0;
    }
    if (TitreLog[0]) {
        int date_log = OpenFile(TitreLog, VAL_WRITE_ONLY, VAL_APPEND, VAL_ASCII);
        if (date_log >= 0) {
            FmtFile(date_log, "%s", entete);
            CloseFile(date_log);
        }
    }
    if (ptLog >= 0)
        CloseFile(ptLog);
}

// One entry, appended whole in one write so that the two threads' entries never mix. A log that
// cannot be opened loses the entry, silently.
void Write_Log(const char *texte)
{
    if (!TitreLog[0])
        return;
    int fd = open(TitreLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t n = strlen(texte);
    for (size_t off = 0; off < n;) {
        ssize_t w = write(fd, texte + off, n - off);
        if (w <= 0)
            break;
        off += (size_t)w;
    }
    close(fd);
}
