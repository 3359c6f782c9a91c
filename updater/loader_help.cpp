// loader_help.cpp - the help and about buttons of the main panel.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdio>

// Opens the help file (the English entry's name, looked up from the current folder, which is
// the program folder after start-up) in the default viewer.
int Help(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        OpenDocumentInDefaultViewer(FichierAide[1], VAL_NO_ZOOM);
    return 0;
}

int About_version(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    char date[16];
    DateProgramme(date, sizeof date);
    char texte[128];
    snprintf(texte, sizeof texte, "Loader version number :   v%d.%02d \nDate :  %s",
             LOADER_VERSION_MAJOR, LOADER_VERSION_MINOR, date);
    MessagePopup(Texte(Titre), texte);
    return 0;
}
