// programmer.h - inside the M16C programming module: the image windows of `Buffer`.
#pragma once

// Kind 0: 512 KiB at 0x80000 (M16C); kind 1: 16 KiB at 0xC000 (R8C). False for any other kind.
bool fenetre_programme(int kind, unsigned long *debut, unsigned long *taille);
// The result of FlashProgram and ReadHexFile for a kind that names no window.
constexpr int PROGRAMMER_KIND_INVALIDE = -3;
