// loader.h - Korvex-loader, the PC updater: its shared state and its functions.
//
// The updater is plain functions over module-level state. Two threads share that state: the
// user-interface thread (every callback, detection, version reading, the timer tick) and the
// one worker of the update pool. Each shared flag is written by one side and polled by the
// other; those polled across threads are volatile so that every poll reads memory. The command
// layer, the port and its buffers are used by one thread at a time.
//
// Results: 0 for success, negative codes for failures (-1 no port, no prompt or no answer, -2
// transfer cancelled by the receiver, -4 transfer failed, -66 "error:mount" in an answer, -99 no
// prompt after the co-processor bridge).
#pragma once
#include <cstddef>

// ---- versions carried by this build --------------------------------------------------------
constexpr int LOADER_VERSION_MAJOR = 6, LOADER_VERSION_MINOR = 20;
constexpr int CARRIED_BOOT_V = 3, CARRIED_BOOT_R = 0, CARRIED_BOOT_B = 0;
constexpr int CARRIED_APPLI_V = 2, CARRIED_APPLI_R = 0, CARRIED_APPLI_B = 20;

// ---- files -----------------------------------------------------------------------------------
constexpr size_t LOADER_PATH_MAX = 300;
extern const char FICHIER_UIR[];         // "Korvex-loader.uir"
extern const char FICHIER_INI[];         // "Korvex-loader.ini"
extern const char FICHIER_CFG[];         // "Korvex-loader.cfg": the Linux settings
extern const char FICHIER_LOG[];         // "Korvex.log"
extern const char FICHIER_PROGRAMME[];   // the program file, read for its date
extern const char DOSSIER_VERSION[];     // "version"
extern const char FICHIER_M16C[];        // the co-processor image (S-records)

// ---- panels and controls ---------------------------------------------------------------------
constexpr int RES_PANEL1 = 3, RES_PANEL2 = 2, RES_PANEL5 = 4, RES_PANEL3 = 1, RES_PANEL4 = 5;
enum : int {
    PANEL_GOOP = 2, PANEL_CLEAN = 20, PANEL_EXIT = 32, PANEL_ABOUT = 34, PANEL_HELP = 35,
    PANEL_FRENCH = 36, PANEL_ENGLISH = 38, PANEL_GERMAN = 40,
    PANEL_FRENCH_FLAG = 37, PANEL_ENGLISH_FLAG = 39, PANEL_GERMAN_FLAG = 41,
    PANEL_GAUGE = 3, PANEL_TEXTBOX = 26, PANEL_TIMER = 27, PANEL_BOOT_LED = 28,
    PANEL_STATUS = 29, PANEL_DUREE = 30, PANEL_COM = 42, PANEL_CHRONO = 44,
};
// One image group of the main panel: label, erase indicator, write indicator, fourth control.
struct groupe_image {
    int label, erase, write, fourth;
};
constexpr int GROUPES = 6;
extern const groupe_image Groupes[GROUPES];   // data, appli, M16C, step 1, step 2, step 3

extern int panel1, panel2, panel3, panel4, panel5;

// ---- shared state ----------------------------------------------------------------------------
extern volatile int portCom;
extern volatile int flag_clean, flag_err, finTrans, finAppli, EnvoiActif;
extern volatile int flag_mdbfs, flag_key_cfg, firstpass;
extern int NumModel, NumSerie;
extern int versBootV, versBootR, versBootB, versAppliV, versAppliR, versAppliB;
extern int versDataV, versDataR, versDataB, versM16CV, versM16CR, versM16CB;
// 1 once the run has met a failure it reported (refused or silent instrument, failed reading
// or clean-up, the update's error exit): the program then ends with LOADER_FIN_ECHEC.
extern volatile int echec_run;
extern int ProgData, ProgAppli, ProgM16C, ProgR8C, ProgBoot, ProgSans555;
extern int ProgLoader1, ProgStrap, ProgLoader2;
extern volatile int nbMin;
extern volatile double RapportDureeFlash;
extern volatile int val_chrono;
extern volatile double val_db;
extern volatile int flag_transfert, Flag_chrono, flag_green;
extern int incrChrono;
extern double interv;
extern volatile int bit_warnin;
extern volatile int flag_Reboot4T, flag_Reboot3T, flag_RebootT, flag_panel5;
extern int current_pool, fonctionId, update_pool;
extern int FirstInstall, CV1, versR8C;
extern int langue;
extern char RepBuff[LOADER_PATH_MAX];
extern char TitreLog[LOADER_PATH_MAX];
extern char datecom[16], heurecom[16];

// Settings of the Linux settings file (key = value lines, see loader_settings.cpp).
extern int model_number_rcdb, model_number_base, model_number_family;
extern char texte_famille[32], texte_soeur[32], adresse_support[80];

// ---- command layer ---------------------------------------------------------------------------
constexpr int REPONSE_MAX = 1000;
constexpr int LOG_MAX = 2000;
extern char reponse[REPONSE_MAX];
extern char rep_buf[REPONSE_MAX];
// The text handed to Write_Log: up to 2000 bytes of answer and the few bytes put around it.
extern char buff_Log[LOG_MAX + 16];

int EnvoiCommande(char *commande, double timeout, int limite, int pre_reponse, int copie,
                  int mode);
int ModeBoot(int mode);
// Reads up to the "$" that ends the prompt holding motif, through the "$" signs that come
// before it (the start-up banner of a restarting instrument holds some): at most limite bytes
// into buf (limite + 2), NUL bytes dropped. The text's length, or -1 when a read ended without
// "$" (the port's time-out) or the limit was reached first.
int lire_invite(char *buf, int limite, const char *motif);
// The co-processor bridge's last chance after its choice 9: a carriage return, then the shell's
// prompt read as lire_invite does, through the start-up banner of an instrument still
// restarting (at most INVITE_BANNIERE_MAX bytes into buf, which holds 2 more); once more when
// nothing at all came. The text's length, or -1 without the prompt.
constexpr int INVITE_BANNIERE_MAX = 2000;
int invite_derniere_chance(char *buf);
int traduc_reponse();

// ---- XMODEM-1K sender ------------------------------------------------------------------------
int SendXModem1k(const char *chemin, char *commande);
unsigned short crc16_ccitt(const unsigned char *data, int longueur);

// ---- M16C serial-programming primitives --------------------------------------------------------
constexpr int BUFFER_TAILLE = 512 * 1024;
extern unsigned char Buffer[BUFFER_TAILLE];
extern unsigned char BufferProgram[256];
extern unsigned char SerialOutputBuffer[300];
extern unsigned char SerialInputBuffer[300];
extern int ReturnCount;
extern int Checksum67;
int FlashIdCodeCheck(const unsigned char idcode[7]);
void FlashClearStatusRegister();
int FlashReadStatusRegister();
int FlashVersionData();
int FlashLockBitStatus();
void FlashLockBitEnable(int on);
void FlashBlockErase(unsigned long block);
void FlashEraseAllBlocks();
int FlashPageProgram(unsigned long adresse, int kind);
int FlashProgram(const unsigned char idcode[7], int kind);
int ReadHexFile(const char *chemin, int kind);
int detection_code_Appli();

// ---- frame, settings, log --------------------------------------------------------------------
enum : int { LOADER_FIN_OK = 0, LOADER_FIN_REFUSE = 1, LOADER_FIN_PANNEAU = 2, LOADER_FIN_ECHEC = 3 };
int LoaderMain();                 // the program: start, event loop, end; its exit status
void LireParametres();
void EcrireParametres();
void LireConfiguration();
void DebuterLog();
void Write_Log(const char *texte);
void DateProgramme(char *texte, size_t taille);   // "YYYY.MM.DD" of the program file
int Help(int panel, int control, int event, void *data, int data1, int data2);
int About_version(int panel, int control, int event, void *data, int data1, int data2);
int LangueAppli(int panel, int control, int event, void *data, int data1, int data2);
void TradPanel();
int Sortir(int panel, int event, void *data, int data1, int data2);
void EnregistrerCallbacks();

// ---- detection and main-panel actions ------------------------------------------------------------
constexpr int USB_DEVICES_MAX = 10;     // descriptions the device list has room for
// The class of a USB serial device by its description: 0 accepted, 1 generic converter, 2 the
// sibling model without its "N".
int usb_identity(const char *description);
int Transfert(int panel, int control, int event, void *data, int data1, int data2);

// ---- version reading and programming decisions ---------------------------------------------------
int Lect_Num_Bootloader();
int Recup_num_versions();
int Lect_Num_Appli();
int Lect_Num_Data();
int Lect_Num_idm16C();
// The decisions on versions read (1: program the image).
int decision_appli(int v, int r, int b);
int decision_data(int v, int r, int b);
int decision_m16c(int v, int r, int b);
// Keeps the ASCII letters and digits of the first n bytes of src (n < 0: all) in dst.
int garder_alnum(const char *src, int n, char *dst, int taille);

// ---- manual restarts, clean-up and clock ---------------------------------------------------------
int Reboot4T(int sans_popup);
int RebootT(int sans_popup);
int suppress_mdbfs();
int Lect_way(const char *nom);

// ---- the version folder's images, checked before anything is erased (loader_images.cpp) ------
enum class image_genre { programme, brut, volume, srec };
// A hex digit's value (either case), or -1 (the S-record reader and the image check).
int chiffre_hex(int c);
image_genre genre_image(const char *fichier);   // by its name: ".elf", ".mot", "hddimg..."
// Why the file at chemin is not a sound image of its kind (a text table), or nullptr. A raw
// image is only read.
const char *const *image_defaut(const char *chemin, image_genre genre);
// A refused image shown (title Erreur: ImageRefusee, its name, why) and logged with its path.
void image_signaler(const char *fichier, const char *const *defaut, const char *chemin);

// ---- what a failed update reports (loader_echec.cpp) --------------------------------------------
// The sequence names the step it enters (the cause is then cleared); a failure names its cause
// (a text table) and a detail such as a file name. The error exit shows one message: the step,
// the cause and the detail, and what the user does next. Worker thread only.
void echec_etape(const char *const *etape);
void echec_cause(const char *const *cause, const char *detail = "");
// True when a cause has been named since the step began; when it is cause.
bool echec_cause_connue();
bool echec_cause_est(const char *const *cause);
// "step : cause (detail)", a line feed and a blank, then the advice (a text table: what the
// user does next). The step alone when no cause was named.
void echec_message(char *texte, size_t taille, const char *const *conseil);

// ---- update sequence -------------------------------------------------------------------------------
int EnvoiRS(void *data);
void EnvoiRS_erreur();            // the sequence's error exit
// A step of `minutes`: its estimate, the seconds of one percent, its clock at 0 and stopped.
void EnvoiRS_etape(int minutes);
// The phases after the co-processor step; they end the run (success or the error exit).
void EnvoiRS_restauration();
int flash_Appli();                // 0, or -1
int flash_DATA();                 // 0, or -1

// ---- co-processor programming ----------------------------------------------------------------------
int flash_M16C();                 // 0, or -1
// Starts the bridge and checks the bootloader; with choice 9 leaves it and awaits the shell.
// The answer limit does not bound the last read after choice 9: a restarting instrument's banner
// comes before its prompt (invite_derniere_chance).
int EnvoiCommande_m16lsh(const char *commande, double timeout, int limite, int choix, int, int);
int FlashBlockM16C(int etape);    // steps 8 and 1: 1 success, 0 or -1 (the watchdog) failure
int SendXModem(const char *chemin, int);   // 0, -4 transfer failed, -1 no prompt afterwards

// ---- the panel's progress as texts, and as transcript lines (loader_progres.cpp) ------------
// Elapsed seconds as the panel shows them, "mm:ss" (the minutes on two digits); the gauge's
// label, "37 %".
void loader_temps_texte(int secondes, char *texte, size_t taille);
void loader_jauge_texte(int pourcent, char *texte, size_t taille);
// What the progress lines of a run remember: the gauge's tenth at the last tick, and the
// elapsed seconds of the last line.
struct loader_progres {
    int dizaine;
    int derniere;
};
constexpr int PROGRES_ATTENTE_MAX = 60;   // seconds at most between two lines while a step waits
void loader_progres_debut(loader_progres *p);   // the run's start: gauge 0 %, elapsed 00:00
// One tick: the gauge's label value, the elapsed seconds, and whether the step waits on the
// instrument (its clock runs). True, with the line ("\n..... 37 %  12:05\n") in ligne, when
// the gauge has reached a further tenth, or the step waits and the last line is
// PROGRES_ATTENTE_MAX seconds old.
bool loader_progres_ligne(loader_progres *p, int pourcent, int secondes, bool attente,
                          char *ligne, size_t taille);

// ---- shared helpers of the updater's dialogue ---------------------------------------------------------
void loader_afficher(const char *texte);                   // appended to the transcript
void loader_journal(const char *a, const char *b = "", const char *c = "");   // one log entry
// A command line written in one write, then what comes read for the port's whole time-out (at
// most `limite` bytes, NUL bytes removed) into buf (limite + 2 bytes); the count kept.
int loader_brute(const char *ligne, char *buf, int limite);
// EnvoiCommande on a copy of a fixed line (answer limit 100, no pre-answer, no copy-back).
int loader_envoi(const char *ligne, double timeout, int mode = 0, int pre_reponse = 0);
