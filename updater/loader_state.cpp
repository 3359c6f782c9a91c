// loader_state.cpp - the updater's module-level state and its fixed names.
#include "loader.h"

// Fixed file and folder names, each given with no folder part of its own.
const char FICHIER_UIR[] = "Korvex-loader.uir";
const char FICHIER_INI[] = "Korvex-loader.ini";
const char FICHIER_CFG[] = "Korvex-loader.cfg";
const char FICHIER_LOG[] = "Korvex.log";
const char FICHIER_PROGRAMME[] = "korvex-loader";
const char DOSSIER_VERSION[] = "version";
const char FICHIER_M16C[] = "mireth_mixt_stdln-v01r04b20.mot";

// One row per image, in the order named by the trailing comments. Each row holds four integers
// whose meaning belongs to groupe_image. The row order matches the Mem1 to Mem6 labels of
// loader_texts.cpp: data, application, measurement, then boot steps 1 to 3.
const groupe_image Groupes[GROUPES] = {
    {33, 12, 10, 31},   // data image
    {14, 13, 11, 5},    // application
    {9, 8, 6, 4},       // co-processor
    {19, 18, 16, 7},    // boot step 1, intermediate boot image
    {45, 23, 21, 43},   // boot step 2, first-stage loader
    {25, 24, 22, 15},   // boot step 3, boot firmware
};

int panel1, panel2, panel3, panel4, panel5;

volatile int portCom;
// volatile makes each read go to memory, so a flag set on one thread is seen on the next read by
// the other, as when Sortir tests EnvoiActif, flag_err and echec_run. It does not make a
// read-modify-write step atomic.
volatile int flag_clean, flag_err, finTrans, finAppli, EnvoiActif;
// firstpass starts at 1. The other flags start at zero, as all static storage does.
volatile int flag_mdbfs, flag_key_cfg, firstpass = 1;
int NumModel, NumSerie;
int versBootV, versBootR, versBootB, versAppliV, versAppliR, versAppliB;
int versDataV, versDataR, versDataB, versM16CV, versM16CR, versM16CB;
volatile int echec_run;
int ProgData, ProgAppli, ProgM16C, ProgR8C, ProgBoot, ProgSans555;
int ProgLoader1, ProgStrap, ProgLoader2;
volatile int nbMin;
volatile double RapportDureeFlash;
volatile int val_chrono;
volatile double val_db;
volatile int flag_transfert, Flag_chrono, flag_green;
int incrChrono = 1;
double interv;
volatile int bit_warnin = 1;
volatile int flag_Reboot4T, flag_Reboot3T, flag_RebootT, flag_panel5;
int current_pool, fonctionId, update_pool;
int FirstInstall, CV1, versR8C;
// 1 selects the English column of every text table. Texte also falls back to 1 for any value
// outside the table.
int langue = 1;
char RepBuff[LOADER_PATH_MAX];
char TitreLog[LOADER_PATH_MAX];
char datecom[16], heurecom[16];

char reponse[REPONSE_MAX];
char rep_buf[REPONSE_MAX];
// Sixteen bytes beyond LOG_MAX. Sortir formats into it with snprintf bounded by the full sizeof,
// so a long line is cut, not overrun.
char buff_Log[LOG_MAX + 16];
