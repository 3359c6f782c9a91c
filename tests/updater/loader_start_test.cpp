// The updater's frame: start-up, settings file, logs, image check, language choice, and the
// program run as a whole through its batch front end.
#include "loader.h"
#include "loader_test_util.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The six images the fixture writes into version/. The messages for missing images name them in
// this order, joined by ", ".
const char *const IMAGES[] = {"korvex-interim-boot.elf", "korvex-stage1.bin", "korvex-boot.elf",
                              "hddimg_k9347_PlEnCsDeSv.bin", "korvex-app.elf",
                              "mireth_mixt_stdln-v01r04b20.mot"};

// A program folder with the panel resource and the images except those named in `sans`; the
// drive root in a folder of its own; the clock standing at 18 May 2024 14:07:05.
struct programme {
    // Every program folder, settings file and log of a test lives below dir; racine becomes the
    // drive root through KORVEX_DRIVE_C, and the dated logs go to its Temp_Loader folder.
    std::string dir = test_temp_dir();
    std::string racine = dir + "/c";
    // `sans` names images to leave out. `ini` is the settings text to start from; with nullptr the
    // run behaves as a first start and writes the defaults.
    explicit programme(std::vector<std::string> sans = {}, const char *ini = nullptr)
    {
        mkdir((dir + "/version").c_str(), 0755);
        mkdir(racine.c_str(), 0755);
        // Without this panel resource the run stops at once with LOADER_FIN_PANNEAU, as the panel
        // test below shows.
        test_write_file(dir + "/Korvex-loader.uir", test_read_file(LOADER_UIR_PATH));
        for (const char *im : IMAGES)
            if (std::find(sans.begin(), sans.end(), im) == sans.end())
                test_write_file(dir + "/version/" + im, test_image_saine(im));
        if (ini)
            test_write_file(dir + "/Korvex-loader.ini", ini);
        // The last argument 1 overwrites any root left by an earlier fixture in the same process.
        setenv("KORVEX_DRIVE_C", racine.c_str(), 1);
        tm t = {};
        t.tm_year = 2024 - 1900;
        // tm_mon counts from 0, so 4 is May, and tm_year counts from 1900. timegm reads these
        // fields as UTC, which gives the date "05-18-2024 - 14:07:05" in ENTETE and the log name
        // Korvex_05_18_14_07.
        t.tm_mon = 4;
        t.tm_mday = 18;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 5;
        pcrt_clock_hold(timegm(&t));
    }
    ~programme()
    {
        // The updater made its folder the current one.
        if (chdir("/tmp") != 0)
            perror("chdir");
        // The folder name is quoted for the shell; failing to remove it is only reported, so a
        // test never fails because of cleanup.
        if (system(("rm -rf '" + dir + "'").c_str()) != 0)
            fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
    // Runs the updater in batch mode with these presses on the program folder `dossier`
    // (its own by default); its standard output.
    std::string lancer(const char *presses, int *fin, const std::string &dossier = "")
    {
        // The argument strings live in `a` until LoaderMain returns. argv holds pointers into
        // them, so `a` must not grow after argv is built.
        std::vector<std::string> a = {"korvex-loader", "--batch", "--dir",
                                      dossier.empty() ? dir : dossier};
        if (presses) {
            a.push_back("--press");
            a.push_back(presses);
        }
        std::vector<char *> argv;
        for (std::string &s : a)
            argv.push_back(&s[0]);
        // argv ends with a null pointer as a C main expects, while the count passed leaves it out.
        argv.push_back(nullptr);
        pcrt_init((int)a.size(), argv.data());
        // Standard output is captured only around LoaderMain, so the returned text holds the run's
        // messages alone.
        testing::internal::CaptureStdout();
        *fin = LoaderMain();
        return testing::internal::GetCapturedStdout();
    }
    // The name carries month, day, hour and minute but no seconds, so two runs under the held
    // clock share this file.
    std::string date_log() const { return racine + "/Temp_Loader/Korvex_05_18_14_07.log"; }
};

// The log header mixes '\r' and '\n' line ends and is compared byte for byte. sizeof ENTETE - 1
// leaves out its terminating NUL.
const char ENTETE[] = "LOG SEQUENCE FLASH Korvex\r==========================\r"
                      "05-18-2024 - 14:07:05\nLoader version number :  v6.20  \n";

size_t occurrences(const std::string &texte, const std::string &motif)
{
    size_t n = 0;
    // The search restarts one character after each match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        n++;
    return n;
}
}  // namespace

TEST(Demarrage, first_start_writes_the_settings_file_and_the_log_header)
{
    programme p;
    int fin;
    // No presses are given, so the batch run closes the panel and the run ends normally.
    std::string sortie = p.lancer(nullptr, &fin);
    EXPECT_EQ(fin, LOADER_FIN_OK);
    // Without a settings file: English, data, application and co-processor flags on.
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini"),
              "1\n*\n1\n1\n1\n0\n*\n1\n*\n0 0\n0\n***\n");
    EXPECT_EQ(test_read_file(p.dir + "/Korvex.log"), ENTETE);
    std::string log = test_read_file(p.date_log());
    EXPECT_EQ(log.substr(0, sizeof ENTETE - 1), ENTETE);
    // No driver step on a first start; closing the panel stops with the English message.
    EXPECT_EQ(log.find("USB driver"), std::string::npos);
    EXPECT_NE(sortie.find("[ERROR] Transfer interrupted !\n Close the application."),
              std::string::npos);
    // The run leaves version/hddimg_k9347.bin equal to the sound volume image.
    EXPECT_EQ(test_read_file(p.dir + "/version/hddimg_k9347.bin"),
              test_volume());
}

TEST(Demarrage, a_second_start_reads_the_settings_and_logs_the_skipped_driver_step)
{
    programme p({}, "1\n*\n1\n1\n1\n1\n*\n2\n*\n26 1b\n4711\n***\n");
    test_write_file(p.dir + "/version/hddimg_k9347.bin", "old copy");
    int fin;
    std::string sortie = p.lancer(nullptr, &fin);
    EXPECT_EQ(fin, LOADER_FIN_OK);
    // The flags read are cleared; the hexadecimal half of line 10 wins; German stays.
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini"),
              "1\n*\n0\n0\n0\n0\n*\n2\n*\n27 1b\n4711\n***\n");
    EXPECT_NE(test_read_file(p.date_log()).find("USB driver installer skipped"),
              std::string::npos);
    EXPECT_NE(sortie.find("[FEHLER] Übertragung abgebrochen!"), std::string::npos);
    // The "old copy" placed there beforehand is replaced by the sound volume image.
    EXPECT_EQ(test_read_file(p.dir + "/version/hddimg_k9347.bin"),
              test_volume());
}

TEST(Demarrage, missing_images_are_named_in_one_message_in_the_chosen_language_and_the_run_ends)
{
    programme p({"korvex-stage1.bin", "korvex-app.elf", "mireth_mixt_stdln-v01r04b20.mot"},
                "1\n*\n0\n0\n0\n0\n*\n2\n*\n0 0\n0\n***\n");
    int fin;
    // The "a" press is given but never acted on, because the missing images end the run before the
    // event loop.
    std::string sortie = p.lancer("a", &fin);
    EXPECT_EQ(fin, LOADER_FIN_REFUSE);
    const std::string message = "Datei nicht gefunden. korvex-stage1.bin, korvex-app.elf, "
                                "mireth_mixt_stdln-v01r04b20.mot";
    EXPECT_EQ(occurrences(sortie, "Datei nicht gefunden."), 1u) << sortie;
    EXPECT_NE(sortie.find("[FEHLER] " + message + "\n"), std::string::npos) << sortie;
    // The event loop did not run: no about message, no closing message.
    EXPECT_EQ(sortie.find("Loader version number"), std::string::npos);
    EXPECT_EQ(sortie.find("abgebrochen"), std::string::npos);
    // The log holds the same message once, with the folder it looked in.
    std::string log = test_read_file(p.date_log());
    EXPECT_EQ(occurrences(log, "Datei nicht gefunden."), 1u) << log;
    // The log line adds " on " and the version folder the run looked in.
    EXPECT_NE(log.find(message + " on " + p.dir + "/version\n"), std::string::npos) << log;
    // The settings file is still written.
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini").substr(0, 2), "1\n");
}

TEST(Demarrage, an_empty_or_missing_version_folder_is_named_in_one_message_and_the_run_ends)
{
    struct {
        bool dossier;
        // `message` is what the user sees; `journal` is what the log adds after the message.
        std::string message, journal;   // after the folder's path, for the log
    } cas[] = {
        {true,
         "Cannot find file. korvex-interim-boot.elf, korvex-stage1.bin, korvex-boot.elf, "
         "hddimg_k9347_PlEnCsDeSv.bin, korvex-app.elf, mireth_mixt_stdln-v01r04b20.mot",
         " on /version\n"},
        {false, "Cannot find file. /version : the folder is missing", "\n"},
    };
    for (auto &c : cas) {
        // Every image is left out, so the version folder exists but is empty; the second case then
        // removes the folder itself.
        programme p(std::vector<std::string>(std::begin(IMAGES), std::end(IMAGES)));
        if (!c.dossier) {
            ASSERT_EQ(rmdir((p.dir + "/version").c_str()), 0);
        }
        std::string message = c.message;
        if (!c.dossier)
            message.insert(message.find('/'), p.dir);
        int fin;
        std::string sortie = p.lancer(nullptr, &fin);
        EXPECT_EQ(fin, LOADER_FIN_REFUSE) << c.dossier;
        EXPECT_EQ(occurrences(sortie, "Cannot find file."), 1u) << sortie;
        EXPECT_NE(sortie.find("[ERROR] " + message + "\n"), std::string::npos) << sortie;
        std::string log = test_read_file(p.date_log());
        std::string journal = c.journal;
        // With the folder present, the log's " on /version\n" gets the same insertion; with it
        // missing, the log ends the message with the line end alone.
        if (c.dossier)
            journal.insert(journal.find('/'), p.dir);
        EXPECT_EQ(occurrences(log, "Cannot find file."), 1u) << log;
        EXPECT_NE(log.find(message + journal), std::string::npos) << log;
    }
}

TEST(Demarrage, a_panel_file_that_cannot_be_loaded_is_named_with_its_folder_and_nothing_runs)
{
    struct {
        // "/lodaer" is a subfolder that is never created, so the run is pointed at a missing
        // folder.
        const char *dossier;   // the folder given to --dir, below the test's
        const char *uir;       // the panel file there; nullptr: none
        const char *message;   // after "[ERROR] ", with "DIR" for that folder
    } cas[] = {
        {"/lodaer", nullptr, "Cannot find file. DIR/Korvex-loader.uir : the folder is missing"},
        {"", nullptr, "Cannot find file. DIR/Korvex-loader.uir"},
        {"", "panel 3 title=\"never closed\n",
         "Cannot load the panel. DIR/Korvex-loader.uir : the file cannot be read"},
        {"", "panel 2 size=5x20\nbutton 2 at=1,1\n",
         "Cannot load the panel. DIR/Korvex-loader.uir : the file cannot be read"},
    };
    for (auto &c : cas) {
        programme p;
        std::string dossier = p.dir + c.dossier;
        // The fixture's own panel file is removed first, so each case sees only the file it writes
        // or none.
        unlink((p.dir + "/Korvex-loader.uir").c_str());
        if (c.uir)
            test_write_file(dossier + "/Korvex-loader.uir", c.uir);
        std::string message = c.message;
        message.replace(message.find("DIR"), 3, dossier);
        int fin;
        // The "u" press is given, but it never runs, because the panel fails to load first.
        std::string sortie = p.lancer("u", &fin, dossier);
        EXPECT_EQ(fin, LOADER_FIN_PANNEAU) << message;
        // The whole output is compared, so nothing may be printed besides this error.
        EXPECT_EQ(sortie, "\n[ERROR] " + message + "\n");
        // Nothing else ran: no settings file, no log.
        EXPECT_FALSE(test_file_exists(dossier + "/Korvex-loader.ini")) << message;
        EXPECT_FALSE(test_file_exists(dossier + "/Korvex.log")) << message;
        EXPECT_FALSE(test_file_exists(p.racine + "/Temp_Loader")) << message;
    }
}

TEST(Demarrage, damaged_images_are_refused_with_their_name_and_reason_and_the_run_ends)
{
    programme p;
    // Cut to 150 bytes, the program is refused as truncated, matching the table case "program cut
    // before its section headers".
    test_write_file(p.dir + "/version/korvex-app.elf", test_elf().substr(0, 150));
    test_write_file(p.dir + "/version/hddimg_k9347_PlEnCsDeSv.bin", "ufs 0.0");
    int fin;
    std::string sortie = p.lancer("a", &fin);
    EXPECT_EQ(fin, LOADER_FIN_REFUSE);
    // Each damaged image is reported once, with its name and the reason's English text.
    EXPECT_EQ(occurrences(sortie, "[ERROR] Image refused korvex-app.elf : the file is truncated\n"),
              1u)
        << sortie;
    EXPECT_EQ(occurrences(sortie, "[ERROR] Image refused hddimg_k9347_PlEnCsDeSv.bin : its "
                                  "volume header is damaged\n"),
              1u)
        << sortie;
    EXPECT_EQ(sortie.find("Loader version number"), std::string::npos);
    // With the volume image refused, the run writes no hddimg_k9347.bin.
    EXPECT_FALSE(test_file_exists(p.dir + "/version/hddimg_k9347.bin"));   // nothing to send
    std::string log = test_read_file(p.date_log());
    // The log gives the refused image's full path after " on ".
    EXPECT_NE(log.find("ERROR : Image refused korvex-app.elf : the file is truncated on " + p.dir +
                       "/version/korvex-app.elf\n"),
              std::string::npos)
        << log;
}

TEST(Demarrage, a_second_start_in_the_same_minute_keeps_the_first_runs_log)
{
    programme p({"korvex-app.elf"});
    int fin;
    // Both runs miss korvex-app.elf and end at the same held minute, so they write to one log
    // file.
    p.lancer(nullptr, &fin);
    p.lancer(nullptr, &fin);
    std::string log = test_read_file(p.date_log());
    // The second run appends to that file. The header appears twice, and the first run's header
    // still starts the file.
    EXPECT_EQ(occurrences(log, ENTETE), 2u);
    EXPECT_EQ(occurrences(log, "Cannot find file. korvex-app.elf on "), 2u);
    EXPECT_EQ(log.find(ENTETE), 0u);
}

TEST(Demarrage, the_about_button_shows_the_loader_version_in_the_chosen_language)
{
    // Language 0 is French, so the about message carries the French title.
    programme p({}, "1\n*\n0\n0\n0\n0\n*\n0\n*\n0 0\n0\n***\n");
    int fin;
    std::string sortie = p.lancer("a", &fin);
    EXPECT_NE(sortie.find("[Chargeur pour Korvex] Loader version number :   v6.20 \nDate :  "),
              std::string::npos);
}

TEST(Demarrage, a_language_press_during_the_run_is_saved)
{
    programme p;
    int fin;
    std::string sortie = p.lancer("g", &fin);
    EXPECT_NE(sortie.find("[FEHLER]"), std::string::npos);
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini").substr(0, 16), "1\n*\n1\n1\n1\n0\n*\n2\n");
}

TEST(Parametres, prog_boot_at_the_end_writes_the_flags_of_a_full_update)
{
    programme p;
    // RepBuff names the folder where EcrireParametres and LireParametres write and read the
    // settings file.
    snprintf(RepBuff, sizeof RepBuff, "%s", p.dir.c_str());
    ProgBoot = 1;
    ProgData = ProgAppli = ProgM16C = 0;
    ProgR8C = 1;
    langue = 0;
    versR8C = 26;
    CV1 = -5;
    EcrireParametres();
    // With ProgBoot set, the written flags read 1 1 1 0 even though ProgR8C was 1 and the other
    // flags were 0. versR8C 26 is written as "26 1a", since 0x1a is 26.
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini"),
              "1\n*\n1\n1\n1\n0\n*\n0\n*\n26 1a\n-5\n***\n");
    // Reading the settings back restores versR8C and CV1 but leaves the five flags at 0.
    LireParametres();
    EXPECT_EQ(versR8C, 26);
    EXPECT_EQ(CV1, -5);
    EXPECT_EQ(ProgData + ProgAppli + ProgM16C + ProgR8C + ProgBoot, 0);
}

TEST(Parametres, a_language_the_tables_do_not_have_reads_as_english)
{
    programme p({}, "1\n*\n0\n0\n0\n0\n*\n9\n*\n0 0\n0\n***\n");
    snprintf(RepBuff, sizeof RepBuff, "%s", p.dir.c_str());
    LireParametres();
    // Language 9 has no entry in the tables, so the reader falls back to 1, English.
    EXPECT_EQ(langue, 1);
}

TEST(Langue, a_language_button_translates_the_main_panel)
{
    test_loader t;
    langue = 1;
    TradPanel();
    char titre[256], label[128];
    GetPanelAttribute(panel1, ATTR_TITLE, titre, sizeof titre);
    EXPECT_EQ(std::string(titre).substr(0, 44), "Loader for Korvex  v3.00.0  2.00.20 Pack2 - ");
    // Only an EVENT_COMMIT on a language button changes langue, and it translates panel1 again at
    // once.
    LangueAppli(panel1, PANEL_FRENCH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(langue, 0);
    GetPanelAttribute(panel1, ATTR_TITLE, titre, sizeof titre);
    EXPECT_EQ(std::string(titre).substr(0, 47), "Chargeur pour Korvex  v3.00.0  2.00.20 Pack2 - ");
    struct {
        int ctrl, attr;
        const char *texte;
    } attendus[] = {
        {33, ATTR_LABEL_TEXT, "Données"},  {14, ATTR_LABEL_TEXT, "Appli"},
        {9, ATTR_LABEL_TEXT, "Mesure"},    {19, ATTR_LABEL_TEXT, "Étape 1"},
        {45, ATTR_LABEL_TEXT, "Étape 2"},  {25, ATTR_LABEL_TEXT, "Étape 3"},
        {2, ATTR_LABEL_TEXT, "Mise à jour du Korvex ..."},
        {35, ATTR_TOOLTIP_TEXT, "Aide"},   {32, ATTR_TOOLTIP_TEXT, "Quitter"},
        {34, ATTR_TOOLTIP_TEXT, "À propos..."},
        {20, ATTR_TOOLTIP_TEXT, "Nettoyage pour Pelnik"},
    };
    for (auto &a : attendus) {
        GetCtrlAttribute(panel1, a.ctrl, a.attr, label, sizeof label);
        EXPECT_STREQ(label, a.texte) << a.ctrl;
    }
    for (int c : {18, 23, 24, 13, 12, 8}) {
        GetCtrlAttribute(panel1, c, ATTR_LABEL_TEXT, label, sizeof label);
        EXPECT_STREQ(label, "Effacement ...") << c;
    }
    for (int c : {16, 21, 22, 11, 10, 6}) {
        GetCtrlAttribute(panel1, c, ATTR_LABEL_TEXT, label, sizeof label);
        EXPECT_STREQ(label, "Écriture ...") << c;
    }
    int on[3];
    for (int i = 0; i < 3; i++)
        GetCtrlVal(panel1, PANEL_FRENCH + 2 * i, &on[i]);
    // The three language buttons sit at PANEL_FRENCH, +2 and +4. Weighting them 1, 2 and 4 gives 1
    // only when French alone is on.
    EXPECT_EQ(on[0] + 2 * on[1] + 4 * on[2], 1);
}

TEST(Langue, flag_buttons_choose_like_radio_buttons_and_other_controls_change_nothing)
{
    test_loader t;
    // The flag button selects German like the PANEL_GERMAN button, and it lights that button.
    LangueAppli(panel1, PANEL_GERMAN_FLAG, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(langue, 2);
    LangueAppli(panel1, PANEL_EXIT, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(langue, 2);
    int allume;
    GetCtrlVal(panel1, PANEL_GERMAN, &allume);
    EXPECT_EQ(allume, 1);
    // A timer tick on a language button changes nothing; only a commit does.
    LangueAppli(panel1, PANEL_FRENCH, EVENT_TIMER_TICK, nullptr, 0, 0);
    EXPECT_EQ(langue, 2);
}

TEST(Textes, every_table_has_five_entries_and_spanish_and_italian_read_their_own)
{
    texte_table *tables[] = {&Titre,     &Erreur, &MsgErreurOuvertureFichier, &DossierAbsent,
                             &DriverUSB, &OpStop, &MsgErreurUserBoot,         &AucunCOM,
                             &RepairFin};
    for (texte_table *t : tables)
        for (int l = 0; l < LANGUES; l++)
            EXPECT_NE((*t)[l][0], 0) << l;
    langue = 4;
    EXPECT_STREQ(Texte(Erreur), "ERRORE");
    langue = 7;
    // Index 7 is past the tables, so Texte falls back to the English entry.
    EXPECT_STREQ(Texte(Erreur), "ERROR");
    langue = 1;
    char texte[256];
    snprintf(adresse_support, sizeof adresse_support, "help@example.org");
    TexteUserBoot(texte, sizeof texte);
    // The user-boot message is the English table entry followed by a space, the support address
    // and a period.
    EXPECT_EQ(std::string(texte), std::string(MsgErreurUserBoot[1]) + " help@example.org.");
}

TEST(Programme, korvex_loader_runs_in_batch_and_exits_with_its_result)
{
    programme p({"korvex-boot.elf"});
    std::string exe = p.dir + "/korvex-loader";
    // The built executable is copied into the program folder and run without --dir. The results
    // show it finds the version folder there.
    ASSERT_EQ(system(("cp '" KORVEX_LOADER_EXE "' '" + exe + "'").c_str()), 0);
    std::vector<std::string> args;
    // When the runner is named, the executable is started through it.
    if (*KORVEX_I386_RUNNER)
        args.push_back(KORVEX_I386_RUNNER);
    args.insert(args.end(), {exe, "--batch", "--press", "a"});
    int pid = test_spawn(args, -1, p.dir + "/out.txt");
    EXPECT_EQ(test_wait(pid, 60), LOADER_FIN_REFUSE);
    EXPECT_NE(test_read_file(p.dir + "/out.txt").find("[ERROR] Cannot find file."),
              std::string::npos);
    // Once the missing image is written, the same command ends with LOADER_FIN_OK.
    test_write_file(p.dir + "/version/korvex-boot.elf", test_elf());
    pid = test_spawn(args, -1, p.dir + "/out.txt");
    EXPECT_EQ(test_wait(pid, 60), LOADER_FIN_OK);
    std::string sortie = test_read_file(p.dir + "/out.txt");
    // The program file's own date appears in the about message.
    EXPECT_NE(sortie.find("[Loader for Korvex] Loader version number :   v6.20 \nDate :  2"),
              std::string::npos);
}

TEST(Programme, help_prints_the_options_and_the_drive_variable_and_runs_nothing)
{
    programme p;
    std::string exe = p.dir + "/korvex-loader";
    ASSERT_EQ(system(("cp '" KORVEX_LOADER_EXE "' '" + exe + "'").c_str()), 0);
    std::vector<std::string> args;
    if (*KORVEX_I386_RUNNER)
        args.push_back(KORVEX_I386_RUNNER);
    args.insert(args.end(), {exe, "--help"});
    int pid = test_spawn(args, -1, p.dir + "/out.txt");
    EXPECT_EQ(test_wait(pid, 60), 0);
    std::string sortie = test_read_file(p.dir + "/out.txt");
    // Each option line of the help appears exactly once, and so does each environment variable the
    // program reads.
    for (const char *ligne : {"\n  --dir FOLDER ", "\n  --batch ", "\n  --press KEYS ",
                              "\n  --answer N ", "\n  --popup-run WORD ",
                              "\n  --line-account FILE ", "\n  --help ", "\n  KORVEX_DRIVE_C ",
                              "\n  KORVEX_TIME_SCALE "})
        EXPECT_EQ(occurrences(sortie, ligne), 1u) << ligne << sortie;
    EXPECT_EQ(sortie.rfind("usage: ", 0), 0u) << sortie;
    // Neither the panel nor the settings nor the logs were touched.
    EXPECT_FALSE(test_file_exists(p.dir + "/Korvex-loader.ini"));
    EXPECT_FALSE(test_file_exists(p.dir + "/Korvex.log"));
    // An option it does not know still ends it at once with the panel's status.
    args.back() = "--nosuch";
    pid = test_spawn(args, -1, p.dir + "/out.txt");
    EXPECT_EQ(test_wait(pid, 60), LOADER_FIN_PANNEAU);
    EXPECT_FALSE(test_file_exists(p.dir + "/Korvex-loader.ini"));
}

namespace {
// Reads the terminal into *vu until `motif` appears in it after position `depuis`.
bool attendre_ecran(const test_pty &pty, std::string *vu, const std::string &motif,
                    size_t depuis = 0)
{
    // The check makes at most 300 reads of the terminal. `depuis` lets a check skip text that was
    // drawn before the last key was sent.
    for (int i = 0; i < 300; i++) {
        if (vu->find(motif, depuis) != std::string::npos)
            return true;
        *vu += pty.read(0.1);
    }
    return false;
}
}  // namespace

TEST(Programme, the_terminal_front_end_draws_the_panel_and_takes_keys)
{
    programme p;
    std::string exe = p.dir + "/korvex-loader";
    ASSERT_EQ(system(("cp '" KORVEX_LOADER_EXE "' '" + exe + "'").c_str()), 0);
    test_pty terminal;
    int fd = open(terminal.slave.c_str(), O_RDWR | O_NOCTTY);
    std::vector<std::string> args;
    if (*KORVEX_I386_RUNNER)
        args.push_back(KORVEX_I386_RUNNER);
    args.push_back(exe);
    // Without --batch the program draws its panel on the pseudo-terminal and reads keys from it.
    int pid = test_spawn(args, fd, p.dir + "/err.txt");
    std::string vu;
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "== Loader for Korvex  v3.00.0  2.00.20 Pack2 - "));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "[u] Upgrade of Korvex ..."));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "(*) English [e]"));
    // Output is matched only after this point, so the German texts must appear after the "g" key.
    size_t n = vu.size();
    terminal.write("g");
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Ladeprogramm für Korvex", n));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "(*) Deutsch [g]", n));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Aktualisierung des Korvex ...", n));
    n = vu.size();
    terminal.write("a");
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Loader version number :   v6.20", n));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "[Enter] OK", n));
    // Enter closes the about message before ctrl-c is sent.
    terminal.write("\r");
    n = vu.size();
    terminal.write("\x03");   // ctrl-c closes the main panel
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Übertragung abgebrochen!", n));
    terminal.write("\r");
    EXPECT_EQ(test_wait(pid, 30), LOADER_FIN_OK);
    close(fd);
    EXPECT_EQ(test_read_file(p.dir + "/Korvex-loader.ini").substr(0, 16), "1\n*\n1\n1\n1\n0\n*\n2\n");
}

TEST(Programme, the_terminal_front_end_draws_the_instructions_and_the_gauge)
{
    programme p;
    std::string exe = p.dir + "/korvex-loader";
    ASSERT_EQ(system(("cp '" KORVEX_LOADER_EXE "' '" + exe + "'").c_str()), 0);
    // One listed device whose port cannot be opened.
    test_write_file(p.dir + "/Korvex-loader.cfg", "port = Tessar Korvex N | /nonexistent | 5\n");
    test_pty terminal;
    int fd = open(terminal.slave.c_str(), O_RDWR | O_NOCTTY);
    std::vector<std::string> args;
    if (*KORVEX_I386_RUNNER)
        args.push_back(KORVEX_I386_RUNNER);
    args.push_back(exe);
    int pid = test_spawn(args, fd, p.dir + "/err.txt");
    std::string vu;
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "[u] Upgrade of Korvex ..."));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "] 0 %"));   // the gauge, empty
    size_t n = vu.size();
    terminal.write("u");
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Do you want however to launch", n));
    n = vu.size();
    // Enter chooses Yes in the confirmation that follows "u".
    terminal.write("\r");   // Enter: Yes
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "Connect USB cable between PC and Korvex.", n));
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "[n] Next...", n));
    n = vu.size();
    terminal.write("n");
    // The two warnings for the accepted device, then: no port.
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(attendre_ecran(terminal, &vu, "[Enter] OK", n));
        n = vu.size();
        terminal.write("\r");
    }
    EXPECT_TRUE(attendre_ecran(terminal, &vu, "has not detected the Korvex", n));
    terminal.write("\r");
    // Failing to find the device ends the run with LOADER_FIN_ECHEC.
    EXPECT_EQ(test_wait(pid, 30), LOADER_FIN_ECHEC);
    close(fd);
}
