// loader_langue.cpp - the language choice on the main panel and its translation.
//
// Only the main panel's own texts change; messages already shown, the transcript and the
// status line keep the language they were written in.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>

int LangueAppli(int, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    SetCtrlVal(panel1, PANEL_FRENCH, 0);
    SetCtrlVal(panel1, PANEL_ENGLISH, 0);
    SetCtrlVal(panel1, PANEL_GERMAN, 0);
    switch (control) {
    case PANEL_FRENCH:
    case PANEL_FRENCH_FLAG: langue = 0; break;
    case PANEL_ENGLISH:
    case PANEL_ENGLISH_FLAG: langue = 1; break;
    case PANEL_GERMAN:
    case PANEL_GERMAN_FLAG: langue = 2; break;
    default: break;
    }
    // Spanish and Italian (from the settings file) have no radio button.
    if (langue >= 0 && langue <= 2)
        SetCtrlVal(panel1, PANEL_FRENCH + 2 * langue, 1);
    TradPanel();
    return 0;
}

void DateProgramme(char *texte, size_t taille)
{
    char chemin[LOADER_PATH_MAX * 2];
    snprintf(chemin, sizeof chemin, "%s/%s", RepBuff, FICHIER_PROGRAMME);
    int mois, jour, annee;
    if (GetFileDate(chemin, &mois, &jour, &annee) == 0)
        snprintf(texte, taille, "%04d.%02d.%02d", annee, mois, jour);
    else
        snprintf(texte, taille, "----.--.--");
}

void TradPanel()
{
    char date[16];
    DateProgramme(date, sizeof date);
    char titre[256];
    snprintf(titre, sizeof titre, "%s  v%d.%02d.%d  %d.%02d.%02d Pack2 - %s", Texte(Titre),
             CARRIED_BOOT_V, CARRIED_BOOT_R, CARRIED_BOOT_B, CARRIED_APPLI_V, CARRIED_APPLI_R,
             CARRIED_APPLI_B, date);
    SetPanelAttribute(panel1, ATTR_TITLE, titre);

    texte_table *labels[GROUPES] = {&Mem1, &Mem2, &Mem3, &Mem4, &Mem5, &Mem6};
    for (int g = 0; g < GROUPES; g++) {
        SetCtrlAttribute(panel1, Groupes[g].label, ATTR_LABEL_TEXT, Texte(*labels[g]));
        SetCtrlAttribute(panel1, Groupes[g].erase, ATTR_LABEL_TEXT, Texte(EraseF));
        SetCtrlAttribute(panel1, Groupes[g].write, ATTR_LABEL_TEXT, Texte(WriteF));
    }
    SetCtrlAttribute(panel1, PANEL_GOOP, ATTR_LABEL_TEXT, Texte(GoOp));
    SetCtrlAttribute(panel1, PANEL_HELP, ATTR_TOOLTIP_TEXT, Texte(Aide));
    SetCtrlAttribute(panel1, PANEL_EXIT, ATTR_TOOLTIP_TEXT, Texte(Sortie));
    SetCtrlAttribute(panel1, PANEL_ABOUT, ATTR_TOOLTIP_TEXT, Texte(About));
    SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_TOOLTIP_TEXT, Texte(Clean));
}
