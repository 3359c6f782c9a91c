// loader_texts.cpp - the text tables, five entries each: French, English, German, Spanish,
// Italian. The English entries are the reference wording, kept as they are shown.
#include "loader_texts.h"
#include "loader.h"
#include <cstdio>

// Returns the entry of table for the current langue. It reads langue on every call, so a change of
// language shows on the next lookup. The pointer is to a string literal that lives for the whole
// run and must never be written or freed.
const char *Texte(texte_table table)
{
    // Any langue outside 0 to LANGUES - 1 falls back to index 1, the English column. For example,
    // langue = 7 or langue = -1 both give i = 1, so a bad setting never reads outside the table.
    int i = langue >= 0 && langue < LANGUES ? langue : 1;
    // table is the five-entry array passed as a pointer. i is already in range, so this is the
    // only bounds rule the lookup needs.
    return table[i];
}

// Builds the support message in the caller's buffer: the MsgErreurUserBoot text, one space,
// adresse_support and a closing full stop. snprintf writes at most taille bytes, including the
// terminator, so a short buffer gives a cut but terminated string. With taille 0 nothing is
// written at all.
void TexteUserBoot(char *texte, int taille)
{
    // The MsgErreurUserBoot entries stop on the word before the address, with no trailing space,
    // which is why the format supplies the space and the final stop. In English the result reads
    // "Update impossible. ... support department at", then the address and a full stop.
    snprintf(texte, (size_t)taille, "%s %s.", Texte(MsgErreurUserBoot), adresse_support);
}

// ---- panel texts -----------------------------------------------------------------------------
texte_table Titre = {"Chargeur pour Korvex", "Loader for Korvex", "Ladeprogramm für Korvex",
                     "Cargador para Korvex", "Caricatore per Korvex"};
// RepairFin tells the user to click this label by its wording in each language. Changing the
// wording here means editing RepairFin to match.
texte_table GoOp = {"Mise à jour du Korvex ...", "Upgrade of Korvex ...",
                    "Aktualisierung des Korvex ...", "Actualización del Korvex ...",
                    "Aggiornamento del Korvex ..."};
// The six Mem labels follow the same order as the six rows of Groupes: data, application,
// measurement, then boot steps 1, 2 and 3.
texte_table Mem1 = {"Données", "Data", "Daten", "Datos", "Dati"};
texte_table Mem2 = {"Appli", "Appli", "Appli", "Aplic.", "Appli"};
texte_table Mem3 = {"Mesure", "Measure", "Messung", "Medida", "Misura"};
// Accented entries such as this one are non-ASCII literals. Their bytes follow the encoding this
// source file is saved in, so re-saving it in another encoding changes the bytes of every such
// entry.
texte_table Mem4 = {"Étape 1", "Step 1", "Schritt 1", "Paso 1", "Passo 1"};
texte_table Mem5 = {"Étape 2", "Step 2", "Schritt 2", "Paso 2", "Passo 2"};
texte_table Mem6 = {"Étape 3", "Step 3", "Schritt 3", "Paso 3", "Passo 3"};
// Progress words for the two flash phases, erase and then write. All five entries of both tables
// keep the trailing " ...".
texte_table EraseF = {"Effacement ...", "Erasing ...", "Löschen ...", "Borrando ...",
                      "Cancellazione ..."};
texte_table WriteF = {"Écriture ...", "Writing ...", "Schreiben ...", "Escribiendo ...",
                      "Scrittura ..."};
texte_table Aide = {"Aide", "Help", "Hilfe", "Ayuda", "Aiuto"};
// RepairFin names this label, Quitter, Exit, Beenden, Salir or Esci, as the icon to click. Its
// wording is repeated there in each language and must stay in step with it.
texte_table Sortie = {"Quitter", "Exit", "Beenden", "Salir", "Esci"};
texte_table About = {"À propos...", "About...", "Info...", "Acerca de...", "Informazioni..."};
// RepairFin refers back to this operation by its first word (Nettoyage, Clean-up, Bereinigung,
// Limpieza, Pulizia).
texte_table Clean = {"Nettoyage pour Pelnik", "Clean up for Pelnik", "Bereinigung für Pelnik",
                     "Limpieza para Pelnik", "Pulizia per Pelnik"};
// File names, not display text. Each language names a different file, so a change of langue
// selects a different help document. Renaming a file means changing the matching entry, and a
// missing file affects only that one language. The Italian name contains an apostrophe.
texte_table FichierAide = {"Tessar- A lire avant installation.pdf",
                           "Tessar- Reading before install.pdf",
                           "Tessar- Vor der Installation lesen.pdf",
                           "Tessar- Leer antes de instalar.pdf",
                           "Tessar- Da leggere prima dell'installazione.pdf"};

// ---- titles and buttons of messages ----------------------------------------------------------
texte_table Erreur = {"ERREUR", "ERROR", "FEHLER", "ERROR", "ERRORE"};
// Punctuation follows each language: a space before "!" in most entries, and an opening "¡" in
// Spanish.
texte_table MsgAttention = {"ATTENTION !", "WARNING !", "ACHTUNG !", "¡ ATENCIÓN !",
                            "ATTENZIONE !"};
texte_table procedure = {"Mise à jour", "Update", "Aktualisierung", "Actualización",
                         "Aggiornamento"};
// The Spanish and Italian answers carry accents (Sí, Sì) and differ only by the accent's
// direction. They must keep their exact characters to read correctly.
texte_table MsgOui = {"Oui", "Yes", "Ja", "Sí", "Sì"};
texte_table MsgNon = {"Non", "No", "Nein", "No", "No"};
// BranchUSB, Instruc1, Instruc4 and Instruc quote this button label in each language, for example
// 'Next...' in English. Changing its wording means repeating the change in those four tables.
texte_table MsgNext = {"Suivant...", "Next...", "Weiter...", "Siguiente...", "Avanti..."};
// Holds the same words as finOp, which wraps them in newlines and " ... ".
texte_table BoutonFin = {"FIN", "END", "ENDE", "FIN", "FINE"};

// ---- start-up and detection -------------------------------------------------------------------
texte_table MsgErreurOuvertureFichier = {
    "Fichier introuvable.", "Cannot find file.", "Datei nicht gefunden.",
    "No se encuentra el archivo.", "File non trovato."};
// A lowercase clause with no final stop. It reads correctly only after text placed before it, such
// as a folder name.
texte_table DossierAbsent = {"le dossier est absent", "the folder is missing",
                             "der Ordner fehlt", "falta la carpeta", "la cartella manca"};
texte_table PanneauRefuse = {"Panneau illisible.", "Cannot load the panel.",
                             "Fenster nicht ladbar.", "No se puede cargar el panel.",
                             "Impossibile caricare il pannello."};
// Every entry ends with ". " and a trailing space, so text joined directly after it starts a new
// sentence without needing a separator.
texte_table Administrateur = {
    "Sous Windows 7 et suivants, vous devez lancer le programme d'installation avec le profil "
    "Administrateur. ",
    "Under Windows 7 and next, you must run the installation program with the Administrator "
    "profile. ",
    "Unter Windows 7 und neuer müssen Sie das Installationsprogramm mit dem Administratorprofil "
    "starten. ",
    "En Windows 7 y posteriores, debe ejecutar el programa de instalación con el perfil de "
    "Administrador. ",
    "Con Windows 7 e successivi, il programma di installazione deve essere eseguito con il "
    "profilo di Amministratore. "};
// A full sentence with a final stop and no trailing space, unlike Administrateur. Anything joined
// after it needs its own separator.
texte_table BadOS = {
    "Le système d'exploitation de cet ordinateur est trop ancien pour la mise à jour de votre "
    "contrôleur d'installation.",
    "The operating system of this computer is too old to handle an upgrade of your installation "
    "controller.",
    "Das Betriebssystem dieses Computers ist zu alt für eine Aktualisierung Ihres "
    "Installationstesters.",
    "El sistema operativo de este ordenador es demasiado antiguo para actualizar su comprobador "
    "de instalaciones.",
    "Il sistema operativo di questo computer è troppo vecchio per aggiornare il vostro "
    "verificatore di impianti."};
// Each entry ends with ":\n", so a path appended right after it lands on its own line.
texte_table DriverUSB = {
    "Les pilotes USB sont disponibles dans le dossier suivant :\n",
    "Please note that the USB drivers are available in the following path :\n",
    "Die USB-Treiber befinden sich im folgenden Ordner:\n",
    "Los controladores USB están disponibles en la siguiente ruta:\n",
    "I driver USB sono disponibili nel percorso seguente:\n"};
// Three lines split by "\n". The first two say what the update erases: stored results, and the
// set-up returning to its defaults. The last is a yes/no question, the only question among the
// start-up texts.
texte_table AvertUtil = {
    "Tous les résultats enregistrés dans l'appareil seront définitivement effacés,\nla "
    "configuration reviendra aux valeurs par défaut.\nVoulez-vous tout de même lancer la mise à "
    "jour du logiciel ?",
    "All results stored in the instrument will be definitivly deleted,\nthe setup will be move "
    "to default values.\nDo you want however to launch the software update ?",
    "Alle im Gerät gespeicherten Ergebnisse werden endgültig gelöscht,\ndie Einstellungen "
    "werden auf die Standardwerte zurückgesetzt.\nMöchten Sie die Aktualisierung trotzdem "
    "starten?",
    "Todos los resultados guardados en el equipo se borrarán definitivamente,\nla "
    "configuración volverá a los valores por defecto.\n¿Desea iniciar de todos modos la "
    "actualización del software?",
    "Tutti i risultati memorizzati nello strumento saranno cancellati definitivamente,\nla "
    "configurazione tornerà ai valori predefiniti.\nAvviare comunque l'aggiornamento del "
    "software?"};
// Five steps, each opening with " - " on its own line. A blank line follows, then the prompt to
// press the MsgNext button. The step order is the order the user performs them, and the third step
// reappears word for word as chargeAppli.
texte_table BranchUSB = {
    " - Branchez le câble USB entre le PC et le Korvex.\n - Démarrez l'appareil sur la position "
    "'Zs' (voir photo).\n - Branchez l'appareil sur le secteur.\n - Quand l'appareil a démarré, "
    "appuyez sur les 4 touches ensemble (voir photo).\n - Maintenez la touche OK appuyée "
    "jusqu'au démarrage de l'appareil en mode 'bootloader'.\n\n   Puis appuyez sur 'Suivant...' "
    "pour continuer.",
    " - Connect USB cable between PC and Korvex.\n - Start the device on 'Zs' position (see "
    "picture).\n - Connect the device to the power sector.\n - When the device is started press "
    "the 4 buttons together (see picture).\n - Let pressed the OK button until the device start "
    "in 'bootloader' mode.\n\n   Then press 'Next...' to continue.",
    " - Verbinden Sie PC und Korvex mit dem USB-Kabel.\n - Starten Sie das Gerät in der Stellung "
    "'Zs' (siehe Bild).\n - Schließen Sie das Gerät an das Stromnetz an.\n - Wenn das Gerät "
    "gestartet ist, drücken Sie die 4 Tasten gleichzeitig (siehe Bild).\n - Halten Sie die "
    "Taste OK gedrückt, bis das Gerät im Modus 'bootloader' startet.\n\n   Drücken Sie dann "
    "'Weiter...'.",
    " - Conecte el cable USB entre el PC y el Korvex.\n - Encienda el equipo en la posición "
    "'Zs' (ver imagen).\n - Conecte el equipo a la red eléctrica.\n - Cuando el equipo haya "
    "arrancado, pulse las 4 teclas a la vez (ver imagen).\n - Mantenga pulsada la tecla OK "
    "hasta que el equipo arranque en modo 'bootloader'.\n\n   Después pulse 'Siguiente...' para "
    "continuar.",
    " - Collegare il cavo USB tra il PC e il Korvex.\n - Avviare lo strumento in posizione 'Zs' "
    "(vedere figura).\n - Collegare lo strumento alla rete elettrica.\n - Quando lo strumento è "
    "avviato, premere insieme i 4 tasti (vedere figura).\n - Tenere premuto il tasto OK finché "
    "lo strumento si avvia in modalità 'bootloader'.\n\n   Premere poi 'Avanti...' per "
    "continuare."};
// A single advisory sentence with a final stop and no line breaks.
texte_table RecoAppli = {
    "Il est recommandé de fermer toutes les autres applications Windows pendant la mise à jour.",
    "It's recommended to close all the other Windows applications during the update.",
    "Es wird empfohlen, während der Aktualisierung alle anderen Windows-Anwendungen zu "
    "schließen.",
    "Se recomienda cerrar todas las demás aplicaciones de Windows durante la actualización.",
    "Si consiglia di chiudere tutte le altre applicazioni Windows durante l'aggiornamento."};
// Same wording as the third step of BranchUSB, in the same " - " format with a closing "\n", so it
// can stand as one line of a step list.
texte_table chargeAppli = {" - Branchez l'appareil sur le secteur.\n",
                           " - Connect the device to the power sector.\n",
                           " - Schließen Sie das Gerät an das Stromnetz an.\n",
                           " - Conecte el equipo a la red eléctrica.\n",
                           " - Collegare lo strumento alla rete elettrica.\n"};
// Two lines of diagnosis, a blank line, a heading, then eight "- " steps. The steps are a recovery
// order: power and cable out first, the instrument restarted, the application launched last.
texte_table AucunCOM = {
    "Le logiciel n'a pas détecté le Korvex.\nVérifiez la connexion et suivez la "
    "procédure.\n\nProcédure :\n- Débranchez l'alimentation,\n- Débranchez le câble USB,\n- "
    "Éteignez le Korvex,\n- Fermez l'application,\n- Allumez le Korvex,\n- Rebranchez le câble "
    "USB,\n- Rebranchez l'alimentation,\n- Lancez l'application.",
    "The software has not detected the Korvex.\nVerify connection and follow the "
    "procedure.\n\nProcedure :\n- Disconnect power supply,\n- Disconnect USB cable,\n- Switch "
    "off the Korvex,\n- Close the application,\n- Switch on the Korvex,\n- Replug USB cable,\n- "
    "Replug power supply,\n- Run application.",
    "Die Software hat den Korvex nicht erkannt.\nPrüfen Sie die Verbindung und folgen Sie dem "
    "Ablauf.\n\nAblauf:\n- Netzteil abziehen,\n- USB-Kabel abziehen,\n- Korvex ausschalten,\n- "
    "Anwendung schließen,\n- Korvex einschalten,\n- USB-Kabel wieder anschließen,\n- Netzteil "
    "wieder anschließen,\n- Anwendung starten.",
    "El software no ha detectado el Korvex.\nCompruebe la conexión y siga el "
    "procedimiento.\n\nProcedimiento:\n- Desconecte la alimentación,\n- Desconecte el cable "
    "USB,\n- Apague el Korvex,\n- Cierre la aplicación,\n- Encienda el Korvex,\n- Vuelva a "
    "conectar el cable USB,\n- Vuelva a conectar la alimentación,\n- Inicie la aplicación.",
    "Il software non ha rilevato il Korvex.\nVerificare il collegamento e seguire la "
    "procedura.\n\nProcedura:\n- Scollegare l'alimentazione,\n- Scollegare il cavo USB,\n- "
    "Spegnere il Korvex,\n- Chiudere l'applicazione,\n- Accendere il Korvex,\n- Ricollegare il "
    "cavo USB,\n- Ricollegare l'alimentazione,\n- Avviare l'applicazione."};
// Says the instrument's USB identifier does not work with other software. Unlike the next table,
// it does not say that downloading is blocked.
texte_table IdentUSB = {
    "L'appareil contient un identifiant USB qui ne fonctionne pas avec les logiciels Pelnik / "
    "Quarvo.",
    "The instrument contains an USB identifier who not runs with Pelnik / Quarvo software.",
    "Das Gerät enthält eine USB-Kennung, die mit der Software Pelnik / Quarvo nicht "
    "funktioniert.",
    "El equipo contiene un identificador USB que no funciona con el software Pelnik / Quarvo.",
    "Lo strumento contiene un identificativo USB che non funziona con il software Pelnik / "
    "Quarvo."};
// Unlike the previous table, this one states that the identifier prevents downloading the firmware
// at all.
texte_table IdentDremal = {
    "L'appareil contient un identifiant USB (Dremal) qui ne permet pas de télécharger les "
    "logiciels.",
    "The instrument contains an USB identifier (Dremal) who not allows to download the "
    "firmwares.",
    "Das Gerät enthält eine USB-Kennung (Dremal), die das Laden der Firmware nicht erlaubt.",
    "El equipo contiene un identificador USB (Dremal) que no permite descargar el firmware.",
    "Lo strumento contiene un identificativo USB (Dremal) che non consente di scaricare il "
    "firmware."};
// The same warning reappears as the second line of attente_1 and of attente_fin. Changing it means
// changing those two as well.
texte_table avert = {"Ne pas débrancher le câble USB.", "Do not disconnect USB cable.",
                     "USB-Kabel nicht abziehen.", "No desconecte el cable USB.",
                     "Non scollegare il cavo USB."};
// All five entries keep two spaces before the line break, as attente_fin does.
texte_table attente_1 = {"Veuillez patienter ...  \nNe pas débrancher le câble USB.",
                         "Please wait ...  \nDo not disconnect USB cable.",
                         "Bitte warten ...  \nUSB-Kabel nicht abziehen.",
                         "Espere por favor ...  \nNo desconecte el cable USB.",
                         "Attendere prego ...  \nNon scollegare il cavo USB."};
// Wrapped in CR LF on both sides, unlike the other wait texts that use a bare "\n". It always
// begins and ends on a fresh line, whatever came before it.
texte_table deb_attente = {"\r\nVeuillez patienter ...\r\n", "\r\nPlease wait ...\r\n",
                           "\r\nBitte warten ...\r\n", "\r\nEspere por favor ...\r\n",
                           "\r\nAttendere prego ...\r\n"};
// A leading space and a trailing "\n". It continues a line already begun by other text and closes
// that line.
texte_table suivresans = {" Suivez les instructions.\n", " Follow the instructions.\n",
                          " Folgen Sie den Anweisungen.\n", " Siga las instrucciones.\n",
                          " Seguire le istruzioni.\n"};
// TexteUserBoot completes each entry with a space, the support address and a final stop. That is
// why every entry stops on the word right before the address.
texte_table MsgErreurUserBoot = {
    "Mise à jour impossible. Veuillez contacter votre correspondant Vantiel local, ou notre "
    "service d'assistance à l'adresse",
    "Update impossible. Please get in touch with your local Vantiel contact, or our support "
    "department at",
    "Aktualisierung nicht möglich. Bitte wenden Sie sich an Ihren Vantiel-Ansprechpartner vor "
    "Ort oder an unseren Kundendienst unter",
    "Actualización imposible. Póngase en contacto con su representante local de Vantiel o con "
    "nuestro servicio de asistencia en",
    "Aggiornamento impossibile. Contattare il referente Vantiel locale o il nostro servizio di "
    "assistenza all'indirizzo"};

// ---- update and restarts ----------------------------------------------------------------------
texte_table ValSNum = {"Le numéro de série est ", "The serial number is ",
                       "Die Seriennummer ist ", "El número de serie es ",
                       "Il numero di serie è "};
// Like ValSNum, each entry ends in a space and has no final stop. The value is appended directly
// after it to finish the sentence.
texte_table ValModel = {"Le modèle est ", "The model is ", "Das Modell ist ", "El modelo es ",
                        "Il modello è "};
// A one-word label, with no colon or unit.
texte_table duree = {"Durée", "Duration", "Dauer", "Duración", "Durata"};
// Restart instructions with a single OK key press. Instruc4 uses a four-key press instead. Both
// end with a blank line and the prompt to press the MsgNext button.
texte_table Instruc1 = {
    " - Laissez le commutateur rotatif sur la position 'Zs'.\n - Appuyez sur la touche OK de "
    "l'appareil.\n - Maintenez la touche OK appuyée jusqu'au démarrage de l'appareil en mode "
    "'bootloader'.\n\n - Quand l'appareil redémarre, appuyez sur 'Suivant...'.",
    " - Let the rotary switch on 'Zs' position.\n - Press the button OK on the device.\n - Let "
    "pressed the OK button until the device start in 'bootloader' mode.\n\n - When the device "
    "restarts press 'Next...'.",
    " - Lassen Sie den Drehschalter in der Stellung 'Zs'.\n - Drücken Sie die Taste OK am "
    "Gerät.\n - Halten Sie die Taste OK gedrückt, bis das Gerät im Modus 'bootloader' "
    "startet.\n\n - Wenn das Gerät neu startet, drücken Sie 'Weiter...'.",
    " - Deje el conmutador giratorio en la posición 'Zs'.\n - Pulse la tecla OK del equipo.\n "
    "- Mantenga pulsada la tecla OK hasta que el equipo arranque en modo 'bootloader'.\n\n - "
    "Cuando el equipo se reinicie, pulse 'Siguiente...'.",
    " - Lasciare il commutatore rotativo in posizione 'Zs'.\n - Premere il tasto OK dello "
    "strumento.\n - Tenere premuto il tasto OK finché lo strumento si avvia in modalità "
    "'bootloader'.\n\n - Quando lo strumento si riavvia, premere 'Avanti...'."};
// Starts with "\n \n" (newline, space, newline), which leaves a blank line when appended after
// other text. Instruc1 has no such prefix and starts at once.
texte_table Instruc4 = {
    "\n \n - Laissez le commutateur rotatif sur la position 'Zs'.\n - Appuyez sur les 4 "
    "touches ensemble (voir photo).\n - Maintenez la touche OK appuyée jusqu'au démarrage de "
    "l'appareil en mode 'bootloader'.\n\n - Quand l'appareil redémarre, appuyez sur "
    "'Suivant...'.",
    "\n \n - Let the rotary switch on 'Zs' position.\n - Press the 4 buttons together (see "
    "picture).\n - Let pressed the OK button until the device start in 'bootloader' mode.\n\n "
    "- When the device restarts press 'Next...'.",
    "\n \n - Lassen Sie den Drehschalter in der Stellung 'Zs'.\n - Drücken Sie die 4 Tasten "
    "gleichzeitig (siehe Bild).\n - Halten Sie die Taste OK gedrückt, bis das Gerät im Modus "
    "'bootloader' startet.\n\n - Wenn das Gerät neu startet, drücken Sie 'Weiter...'.",
    "\n \n - Deje el conmutador giratorio en la posición 'Zs'.\n - Pulse las 4 teclas a la vez "
    "(ver imagen).\n - Mantenga pulsada la tecla OK hasta que el equipo arranque en modo "
    "'bootloader'.\n\n - Cuando el equipo se reinicie, pulse 'Siguiente...'.",
    "\n \n - Lasciare il commutatore rotativo in posizione 'Zs'.\n - Premere insieme i 4 tasti "
    "(vedere figura).\n - Tenere premuto il tasto OK finché lo strumento si avvia in modalità "
    "'bootloader'.\n\n - Quando lo strumento si riavvia, premere 'Avanti...'."};
// The three-key variant. It has three steps and no blank line before the last, unlike Instruc1 and
// Instruc4, and the user is told to click the button as soon as the instrument restarts.
texte_table Instruc = {
    " - Laissez le commutateur sur la position 'Zs'.\n - Appuyez simultanément sur les 3 "
    "touches (voir photo).\n - Dès que le Korvex redémarre, cliquez sur le bouton "
    "'Suivant...'.",
    " - Leave the switch on the position 'Zs.'.\n - Press on the 3 keys simultaneously (see "
    "photo).\n - As soon as the Korvex restarts, click on the button 'Next...'.",
    " - Lassen Sie den Schalter in der Stellung 'Zs'.\n - Drücken Sie die 3 Tasten "
    "gleichzeitig (siehe Foto).\n - Sobald der Korvex neu startet, klicken Sie auf "
    "'Weiter...'.",
    " - Deje el conmutador en la posición 'Zs'.\n - Pulse las 3 teclas a la vez (ver foto).\n - "
    "En cuanto el Korvex se reinicie, haga clic en el botón 'Siguiente...'.",
    " - Lasciare il commutatore in posizione 'Zs'.\n - Premere contemporaneamente i 3 tasti "
    "(vedere foto).\n - Non appena il Korvex si riavvia, fare clic sul pulsante 'Avanti...'."};
// Two lines: the fault, then where on the instrument to correct it. The second line keeps a
// leading space after the "\n".
texte_table MessageErreurMEMSD = {
    "La mémoire de mesures n'est pas correctement configurée.\n Pour la configurer, allez dans "
    "la CONFIGURATION de l'appareil.",
    "The memory of measurement is not correctly configured.\n If you want to configure it, go "
    "to the SET-UP of the instrument.",
    "Der Messwertspeicher ist nicht richtig eingerichtet.\n Um ihn einzurichten, öffnen Sie "
    "das SETUP des Geräts.",
    "La memoria de medidas no está configurada correctamente.\n Para configurarla, vaya a la "
    "CONFIGURACIÓN del equipo.",
    "La memoria delle misure non è configurata correttamente.\n Per configurarla, accedere al "
    "SETUP dello strumento."};
// One sentence with no final stop and no line break, unlike most full messages here.
texte_table ErreurVerM16C = {
    "Erreur de lecture du numéro de version M16C", "Error of reading of M16C-version number",
    "Fehler beim Lesen der M16C-Versionsnummer", "Error al leer el número de versión del M16C",
    "Errore di lettura del numero di versione M16C"};
// Three lines, each after the first opening with a space. The first two match attente_1 except for
// those spaces; the third says the instrument is being reset.
texte_table attente_fin = {
    "Veuillez patienter ...  \n Ne pas débrancher le câble USB.\n L'appareil est en cours de "
    "réinitialisation...",
    "Please wait ...  \n Do not disconnect USB cable.\n The device is being reset...",
    "Bitte warten ...  \n USB-Kabel nicht abziehen.\n Das Gerät wird zurückgesetzt...",
    "Espere por favor ...  \n No desconecte el cable USB.\n El equipo se está reiniciando...",
    "Attendere prego ...  \n Non scollegare il cavo USB.\n Lo strumento è in fase di "
    "ripristino..."};
// Wrapped in "\n" on both sides, with " ... " before the closing newline, so it stands on its own
// line inside running text. BoutonFin holds the bare word.
texte_table finOp = {"\nFIN ... \n", "\nEND ... \n", "\nENDE ... \n", "\nFIN ... \n",
                     "\nFINE ... \n"};
// A heading with no final stop, unlike OpFin, which holds the full success message.
texte_table fin_procedure = {"Fin de la mise à jour", "End of the Update",
                             "Ende der Aktualisierung", "Fin de la actualización",
                             "Fine dell'aggiornamento"};
// Three lines: success, unplug the cable, then ready to run the new version. The order follows
// what the user does next.
texte_table OpFin = {
    "Opération réussie.\nDébranchez le câble USB.\nLe Korvex est prêt à fonctionner avec la "
    "nouvelle version.",
    "Done with succes.\nDisconnect USB cable.\nThe Korvex is ready to run with the new version.",
    "Erfolgreich abgeschlossen.\nZiehen Sie das USB-Kabel ab.\nDer Korvex ist mit der neuen "
    "Version betriebsbereit.",
    "Operación realizada con éxito.\nDesconecte el cable USB.\nEl Korvex está listo para "
    "funcionar con la nueva versión.",
    "Operazione completata.\nScollegare il cavo USB.\nIl Korvex è pronto a funzionare con la "
    "nuova versione."};
// Sortir shows this with the Erreur title and also logs "%s : %s\n" built from the same two texts.
// In English the log receives "ERROR : Transfer interrupted !", a newline, then " Close the
// application." and a final newline.
texte_table OpStop = {"Transfert interrompu !\n Fermez l'application.",
                      "Transfer interrupted !\n Close the application.",
                      "Übertragung abgebrochen!\n Schließen Sie die Anwendung.",
                      "¡ Transferencia interrumpida !\n Cierre la aplicación.",
                      "Trasferimento interrotto!\n Chiudere l'applicazione."};
// Quotes three labels by wording: Clean (as 'Clean-up'), GoOp and Sortie. The quoted forms differ
// slightly from the labels, for example no space before "..." after GoOp, so renaming any of them
// needs this text edited by hand.
texte_table RepairFin = {
    "Si le Korvex redémarre, le 'Nettoyage' s'est terminé correctement. Sinon, redémarrez "
    "l'appareil.\n Pour mettre à jour, relancez le programme,\n puis cliquez sur 'Mise à jour "
    "du Korvex...' pour continuer \n ou cliquez sur l'icône 'Quitter' pour sortir.",
    "If the Korvex restarts, 'Clean-up' has been completed successfully. If not, restart the "
    "device.\n To upgrade, run the program again,\n then click on 'Upgrade of Korvex...' to "
    "continue \n or click on 'Exit' icon to quit.",
    "Wenn der Korvex neu startet, wurde die 'Bereinigung' erfolgreich beendet. Andernfalls "
    "starten Sie das Gerät neu.\n Zum Aktualisieren starten Sie das Programm erneut\n und "
    "klicken auf 'Aktualisierung des Korvex...' \n oder klicken auf das Symbol 'Beenden'.",
    "Si el Korvex se reinicia, la 'Limpieza' ha finalizado correctamente. Si no, reinicie el "
    "equipo.\n Para actualizar, vuelva a ejecutar el programa\n y haga clic en 'Actualización "
    "del Korvex...' para continuar \n o haga clic en el icono 'Salir' para terminar.",
    "Se il Korvex si riavvia, la 'Pulizia' è stata completata correttamente. Altrimenti, "
    "riavviare lo strumento.\n Per aggiornare, eseguire di nuovo il programma\n e fare clic su "
    "'Aggiornamento del Korvex...' per continuare \n oppure fare clic sull'icona 'Esci' per "
    "uscire."};

// ---- a failed update: the step ----------------------------------------------------------------
texte_table EtapeDebut = {"Préparation de la mise à jour", "Preparing the update",
                          "Vorbereitung der Aktualisierung", "Preparación de la actualización",
                          "Preparazione dell'aggiornamento"};
// Step names used to report which part of a failed update stopped. They are nouns in title case,
// whereas the Cause tables below are lowercase clauses.
texte_table EtapeBoot = {"Programme de démarrage", "Boot firmware", "Startprogramm",
                         "Programa de arranque", "Programma di avvio"};
// The French and English entries are the same word.
texte_table EtapeAppli = {"Application", "Application", "Anwendung", "Aplicación",
                          "Applicazione"};
// Names the same part as Mem1 and the first row of Groupes.
texte_table EtapeData = {"Image de données", "Data image", "Datenabbild", "Imagen de datos",
                         "Immagine dei dati"};
// Names the same part as the Mem3 label and CauseM16C.
texte_table EtapeM16C = {"Processeur de mesure", "Measurement processor", "Messprozessor",
                         "Procesador de medida", "Processore di misura"};
// The step after the images are written, when the instrument is brought back into service.
texte_table EtapeRestauration = {"Remise en service de l'appareil", "Restoring the instrument",
                                 "Wiederherstellung des Geräts", "Restauración del equipo",
                                 "Ripristino dello strumento"};

// ---- a failed update: the cause ---------------------------------------------------------------
texte_table CauseSilence = {"l'appareil ne répond pas", "the instrument does not answer",
                            "das Gerät antwortet nicht", "el equipo no responde",
                            "lo strumento non risponde"};
// Each cause is a lowercase clause with no final stop, so it reads only as the tail of a sentence
// begun elsewhere.
texte_table CauseEffacement = {"la partition n'a pas pu être effacée",
                               "the partition could not be erased",
                               "die Partition konnte nicht gelöscht werden",
                               "no se pudo borrar la partición",
                               "non è stato possibile cancellare la partizione"};
// Separates a receiver that never started from a transfer that broke once under way, which is
// CauseTransfert.
texte_table CauseRecepteur = {"l'appareil n'a pas commencé la réception",
                              "the instrument did not start receiving",
                              "das Gerät hat den Empfang nicht begonnen",
                              "el equipo no ha empezado la recepción",
                              "lo strumento non ha iniziato la ricezione"};
// Unlike the other causes, this one is capitalised and ends with "!". It repeats the first line of
// OpStop word for word in all five languages.
texte_table CauseTransfert = {"Transfert interrompu !", "Transfer interrupted !",
                              "Übertragung abgebrochen!", "¡ Transferencia interrumpida !",
                              "Trasferimento interrotto!"};
// The instrument itself stopped the transfer, as opposed to the connection being lost.
texte_table CauseAnnule = {"l'appareil a annulé le transfert",
                           "the instrument cancelled the transfer",
                           "das Gerät hat die Übertragung abgebrochen",
                           "el equipo ha cancelado la transferencia",
                           "lo strumento ha annullato il trasferimento"};
// The failure came once the data was sent, so the transfer itself completed.
texte_table CauseFinTransfert = {"l'appareil ne répond plus après le transfert",
                                 "the instrument does not answer after the transfer",
                                 "das Gerät antwortet nach der Übertragung nicht",
                                 "el equipo no responde después de la transferencia",
                                 "lo strumento non risponde dopo il trasferimento"};
// Separates silence after the restart from silence right after the transfer, which is
// CauseFinTransfert.
texte_table CauseRedemarrage = {"l'appareil ne répond pas après son redémarrage",
                                "the instrument does not answer after its restart",
                                "das Gerät antwortet nach dem Neustart nicht",
                                "el equipo no responde después de reiniciarse",
                                "lo strumento non risponde dopo il riavvio"};
// Covers programming the measurement processor; its configuration volume has a cause of its own in
// the next table.
texte_table CauseM16C = {"le processeur de mesure n'a pas pu être programmé",
                         "the measurement processor could not be programmed",
                         "der Messprozessor konnte nicht programmiert werden",
                         "no se pudo programar el procesador de medida",
                         "non è stato possibile programmare il processore di misura"};
// The only cause about remaking a volume rather than writing an image.
texte_table CauseVolumeM16C = {
    "le volume de configuration du processeur de mesure n'a pas pu être refait",
    "the measurement processor's configuration volume could not be made again",
    "der Konfigurationsdatenträger des Messprozessors konnte nicht neu angelegt werden",
    "no se pudo rehacer el volumen de configuración del procesador de medida",
    "non è stato possibile ricreare il volume di configurazione del processore di misura"};
// ConseilModeBoot gives the advice for this same situation, a new application that does not start.
texte_table CauseAppliDemarrage = {"la nouvelle application n'a pas démarré",
                                   "the new application did not start",
                                   "die neue Anwendung ist nicht gestartet",
                                   "la nueva aplicación no ha arrancado",
                                   "la nuova applicazione non si è avviata"};
// A lowercase clause like the other causes, about the relay to the measurement processor rather
// than the processor itself.
texte_table CauseBridge = {"le relais vers le processeur de mesure n'a pas démarré",
                           "the relay to the measurement processor did not start",
                           "die Weiterleitung zum Messprozessor ist nicht gestartet",
                           "el enlace con el procesador de medida no se ha iniciado",
                           "il collegamento al processore di misura non si è avviato"};

// ---- a failed update: what next ---------------------------------------------------------------
texte_table ConseilFermer = {"Fermez l'application.", "Close the application.",
                             "Schließen Sie die Anwendung.", "Cierre la aplicación.",
                             "Chiudere l'applicazione."};
// States the instrument's condition first (its application erased, so it starts on its boot
// firmware) and then the action. The user learns that a fresh run of the update is still possible.
texte_table ConseilRelancer = {
    "L'application de l'appareil est effacée : il redémarre sur son programme de démarrage. "
    "Relancez la mise à jour.",
    "The instrument's application is erased: it starts into its boot firmware. Run the update "
    "again.",
    "Die Anwendung des Geräts ist gelöscht: es startet mit seinem Startprogramm. Starten Sie die "
    "Aktualisierung erneut.",
    "La aplicación del equipo está borrada: arranca con su programa de arranque. Vuelva a "
    "ejecutar la actualización.",
    "L'applicazione dello strumento è cancellata: si avvia con il programma di avvio. Eseguire "
    "di nuovo l'aggiornamento."};
// Asks for a manual 'bootloader' start, the mode that BranchUSB and the Instruc texts explain how
// to reach.
texte_table ConseilModeBoot = {
    "La nouvelle application ne démarre pas : démarrez l'appareil en mode 'bootloader' et "
    "relancez la mise à jour.",
    "The new application does not start: start the instrument in 'bootloader' mode and run the "
    "update again.",
    "Die neue Anwendung startet nicht: Starten Sie das Gerät im Modus 'bootloader' und starten "
    "Sie die Aktualisierung erneut.",
    "La nueva aplicación no arranca: arranque el equipo en modo 'bootloader' y vuelva a ejecutar "
    "la actualización.",
    "La nuova applicazione non si avvia: avviare lo strumento in modalità 'bootloader' ed "
    "eseguire di nuovo l'aggiornamento."};

// ---- why an image of the version folder is refused ----------------------------------------------
texte_table ImageIllisible = {"le fichier ne peut pas être lu", "the file cannot be read",
                              "die Datei kann nicht gelesen werden",
                              "no se puede leer el archivo", "impossibile leggere il file"};
// Each image reason is a lowercase clause with no final stop, stating one way an image file of the
// version folder is faulty.
texte_table ImageTronquee = {"le fichier est tronqué", "the file is truncated",
                             "die Datei ist abgeschnitten", "el archivo está truncado",
                             "il file è troncato"};
// ELF damage is split into two reasons: this one for the file header, ImageSections for the
// section headers.
texte_table ImageEnteteElf = {"son en-tête ELF est endommagé", "its ELF header is damaged",
                              "sein ELF-Kopf ist beschädigt", "su cabecera ELF está dañada",
                              "la sua intestazione ELF è danneggiata"};
// A segment that runs past the end of the file. It is kept apart from ImageTronquee, which reports
// the whole file as cut short.
texte_table ImageSegment = {"un segment dépasse la fin du fichier",
                            "a segment lies past the end of the file",
                            "ein Segment reicht über das Dateiende hinaus",
                            "un segmento sobrepasa el final del archivo",
                            "un segmento va oltre la fine del file"};
// The ELF reason for the section headers, separate from the file header covered by ImageEnteteElf.
texte_table ImageSections = {"ses en-têtes de section sont endommagés",
                             "its section headers are damaged",
                             "seine Abschnittsköpfe sind beschädigt",
                             "sus cabeceras de sección están dañadas",
                             "le sue intestazioni di sezione sono danneggiate"};
// The one reason about a volume header rather than an ELF structure.
texte_table ImageVolume = {"son en-tête de volume est endommagé", "its volume header is damaged",
                           "sein Datenträgerkopf ist beschädigt",
                           "su cabecera de volumen está dañada",
                           "la sua intestazione di volume è danneggiata"};
// Not a damage reason: the file may be intact but larger than the partition it must go into.
texte_table ImageTropGrande = {"il ne tient pas dans sa partition", "it does not fit its partition",
                               "es passt nicht in seine Partition", "no cabe en su partición",
                               "non entra nella sua partizione"};
// One reason covers three S-record faults: a bad checksum, a bad character or a missing end
// record. The message alone does not say which of them occurred.
texte_table ImageSrec = {
    "un enregistrement S est endommagé (somme de contrôle, caractère ou fin manquante)",
    "an S-record is damaged (checksum, character or missing end record)",
    "ein S-Datensatz ist beschädigt (Prüfsumme, Zeichen oder fehlender Endsatz)",
    "un registro S está dañado (suma de control, carácter o falta el registro final)",
    "un record S è danneggiato (checksum, carattere o record finale mancante)"};
// A title-case heading, unlike the lowercase reasons above, which complete a sentence.
texte_table ImageRefusee = {"Image refusée", "Image refused", "Abbild abgelehnt",
                            "Imagen rechazada", "Immagine rifiutata"};
