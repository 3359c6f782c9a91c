// loader_main.cpp - the frame of the updater: start (panel, settings, log, image check, driver
// step), the event loop, and the end (settings written, panel discarded, port closed, pool
// waited for).
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
const char *const images[] = {
    "korvex-interim-boot.elf", "korvex-stage1.bin", "korvex-boot.elf",
    "hddimg_k9347_PlEnCsDeSv.bin", "korvex-app.elf", FICHIER_M16C,
};
constexpr int IMAGE_DATA = 3;            // copied to the file the update sends
const char COPIE_DATA[] = "hddimg_k9347.bin";

void chemin_image(char *chemin, size_t taille, const char *nom)
{
    snprintf(chemin, taille, "%s/%s/%s", RepBuff, DOSSIER_VERSION, nom);
}

// The missing images (their names, separated by ", ") or the missing version folder: one
// message, and one log entry that adds the folder's full path.
void signaler_manque(const char *dossier, const char *noms)
{
    char texte[LOG_MAX / 2];   // leaves the log entry room for the folder
    if (noms)
        snprintf(texte, sizeof texte, "%s %s", Texte(MsgErreurOuvertureFichier), noms);
    else
        snprintf(texte, sizeof texte, "%s %s : %s", Texte(MsgErreurOuvertureFichier), dossier,
                 Texte(DossierAbsent));
    MessagePopup(Texte(Erreur), texte);
    if (noms)
        snprintf(buff_Log, sizeof buff_Log, "%s on %s\n", texte, dossier);
    else
        snprintf(buff_Log, sizeof buff_Log, "%s\n", texte);
    Write_Log(buff_Log);
}

// The main panel's resource could not be loaded: one message naming the file with its folder
// (the program folder, or the one --dir named) and why. Nothing else has run yet, so it is in
// the default language and goes to no log.
void signaler_panneau()
{
    char chemin[LOADER_PATH_MAX * 2], texte[LOADER_PATH_MAX * 3];
    snprintf(chemin, sizeof chemin, "%s/%s", RepBuff, FICHIER_UIR);
    if (!pcrt_folder_exists(RepBuff))
        snprintf(texte, sizeof texte, "%s %s : %s", Texte(MsgErreurOuvertureFichier), chemin,
                 Texte(DossierAbsent));
    else if (!GetFileInfo(chemin, nullptr))
        snprintf(texte, sizeof texte, "%s %s", Texte(MsgErreurOuvertureFichier), chemin);
    else
        snprintf(texte, sizeof texte, "%s %s : %s", Texte(PanneauRefuse), chemin,
                 Texte(ImageIllisible));
    MessagePopup(Texte(Erreur), texte);
}

// Each damaged image is reported on its own (loader_images.cpp), the missing ones together;
// returns 1 when one is damaged or missing, else 0. A damaged data image is not copied to the
// file the update sends.
int verifier_images()
{
    char dossier[LOADER_PATH_MAX * 2];
    snprintf(dossier, sizeof dossier, "%s/%s", RepBuff, DOSSIER_VERSION);
    if (!pcrt_folder_exists(dossier)) {
        signaler_manque(dossier, nullptr);
        return 1;
    }
    int manque = 0;
    char manquants[LOADER_PATH_MAX] = "";   // the six names take 137 characters
    char chemin[LOADER_PATH_MAX * 2];
    for (int i = 0; i < (int)(sizeof images / sizeof images[0]); i++) {
        chemin_image(chemin, sizeof chemin, images[i]);
        long taille;
        if (!GetFileInfo(chemin, &taille)) {
            size_t n = strlen(manquants);
            snprintf(manquants + n, sizeof manquants - n, "%s%s", n ? ", " : "", images[i]);
            manque = 1;
            continue;
        }
        const char *const *defaut = image_defaut(chemin, genre_image(images[i]));
        if (defaut) {
            image_signaler(images[i], defaut, chemin);
            manque = 1;
            continue;
        }
        if (i == IMAGE_DATA) {
            char copie[LOADER_PATH_MAX * 2];
            chemin_image(copie, sizeof copie, COPIE_DATA);
            CopyFile(chemin, copie);
        }
    }
    if (manquants[0])
        signaler_manque(dossier, manquants);
    return manque;
}

// The USB driver installers exist only on Windows: the serial converters need none on Linux.
// The step is logged and skipped; the program folder is made the current folder, as after it.
int installer_pilotes()
{
    if (FirstInstall != 0)
        Write_Log("USB driver installer skipped: no driver to install on Linux\n");
    SetDir(RepBuff);
    return 0;
}

void grouper_images()
{
    const int flags[GROUPES] = {ProgData, ProgAppli, ProgM16C, ProgLoader1, ProgStrap,
                                ProgLoader2};
    for (int g = 0; g < GROUPES; g++) {
        const groupe_image &gr = Groupes[g];
        int dim = flags[g] == 0;
        for (int c : {gr.label, gr.erase, gr.write, gr.fourth})
            SetCtrlAttribute(panel1, c, ATTR_DIMMED, dim);
    }
    SetCtrlAttribute(panel1, PANEL_GOOP, ATTR_DIMMED, 0);
    SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, 0);
}

void choisir_langue()
{
    if (langue >= 0 && langue <= 2) {
        int ctrl = PANEL_FRENCH + 2 * langue;
        SetCtrlVal(panel1, ctrl, 1);
        LangueAppli(panel1, ctrl, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        TradPanel();   // Spanish or Italian: no radio button is on
    }
}

// The end of every run that loaded its panel. The update thread, when it still runs, finds
// the panel discarded and the port closed: those calls then fail harmlessly.
void terminer()
{
    EcrireParametres();
    DiscardPanel(panel1);
    if (portCom)
        CloseCom(portCom);
    portCom = 0;
    if (current_pool == 1) {
        int actifs = 1;
        while (CmtGetThreadPoolAttribute(update_pool, ATTR_TP_ACTIVE_FUNCTIONS, &actifs) == 0 &&
               actifs > 0)
            Delay(0.01);
        CmtDiscardThreadPool(update_pool);
        current_pool = 0;
    }
}
}  // namespace

int LoaderMain()
{
    EnregistrerCallbacks();
    GetProjectDir(RepBuff);
    panel1 = LoadPanel(0, FICHIER_UIR, RES_PANEL1);
    if (panel1 < 0) {
        signaler_panneau();
        return LOADER_FIN_PANNEAU;
    }
    DisplayPanel(panel1);
    portCom = 0;
    SetWaitCursor(1);
    ProcessDrawEvents();
    LireConfiguration();
    LireParametres();
    choisir_langue();
    flag_Reboot4T = flag_Reboot3T = flag_clean = 0;
    echec_run = 0;
    grouper_images();
    DefaultCtrl(panel1, PANEL_STATUS);
    bit_warnin = 1;
    snprintf(datecom, sizeof datecom, "%s", DateStr());
    snprintf(heurecom, sizeof heurecom, "%s", TimeStr());
    Flag_chrono = 0;
    DebuterLog();
    int manque = verifier_images();
    SetWaitCursor(1);
    int fin = LOADER_FIN_REFUSE;
    if (installer_pilotes() >= 0 && !manque) {
        GetCtrlAttribute(panel1, PANEL_TIMER, ATTR_INTERVAL, &interv);
        TradPanel();
        bit_warnin = 1;
        SetCtrlVal(panel1, PANEL_STATUS, "                             ");
        SetWaitCursor(0);
        portCom = 0;
        flag_mdbfs = 1;
        RunUserInterface();
        fin = echec_run ? LOADER_FIN_ECHEC : LOADER_FIN_OK;
    }
    terminer();
    return fin;
}

void EnregistrerCallbacks()
{
    static const pcrt_callback_entry table[] = {
        {"LangueAppli", LangueAppli, nullptr},
        {"Help", Help, nullptr},
        {"About_version", About_version, nullptr},
        {"Sortir", nullptr, Sortir},
        {"Transfert", Transfert, nullptr},
    };
    pcrt_register_callbacks(table, (int)(sizeof table / sizeof table[0]));
}
