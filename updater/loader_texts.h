// loader_texts.h - the updater's texts: one table of five entries per text, indexed by `langue`
// (0 French, 1 English, 2 German, 3 Spanish, 4 Italian).
#pragma once

constexpr int LANGUES = 5;
typedef const char *const texte_table[LANGUES];

// The entry of the current language; a `langue` outside 0 to 4 reads the English entry.
const char *Texte(texte_table table);
// MsgErreurUserBoot with the maker's support address and its full stop.
void TexteUserBoot(char *texte, int taille);

// Panel texts.
extern texte_table Titre, GoOp, Mem1, Mem2, Mem3, Mem4, Mem5, Mem6, EraseF, WriteF, Aide,
    Sortie, About, Clean, FichierAide;
// Titles and buttons of messages.
extern texte_table Erreur, MsgAttention, procedure, MsgOui, MsgNon, MsgNext, BoutonFin;
// Start-up and detection.
extern texte_table MsgErreurOuvertureFichier, DossierAbsent, PanneauRefuse, Administrateur,
    BadOS, DriverUSB, AvertUtil, BranchUSB, RecoAppli, chargeAppli, AucunCOM, IdentUSB,
    IdentDremal, avert, attente_1, deb_attente, suivresans, MsgErreurUserBoot;
// Update and restarts.
extern texte_table ValSNum, ValModel, duree, Instruc1, Instruc4, Instruc, MessageErreurMEMSD,
    ErreurVerM16C, attente_fin, finOp, fin_procedure, OpFin, OpStop, RepairFin;
// A failed update: its step, the cause, what the user does next (loader_echec.cpp).
extern texte_table EtapeDebut, EtapeBoot, EtapeAppli, EtapeData, EtapeM16C, EtapeRestauration;
extern texte_table CauseSilence, CauseEffacement, CauseRecepteur, CauseTransfert, CauseAnnule,
    CauseFinTransfert, CauseRedemarrage, CauseM16C, CauseBridge, CauseVolumeM16C,
    CauseAppliDemarrage;
extern texte_table ConseilFermer, ConseilRelancer, ConseilModeBoot;
// Why an image of the version folder is refused (loader_images.cpp).
extern texte_table ImageIllisible, ImageTronquee, ImageEnteteElf, ImageSegment, ImageSections,
    ImageVolume, ImageTropGrande, ImageSrec, ImageRefusee;
