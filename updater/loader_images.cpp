// loader_images.cpp - the images of the version folder checked before anything on the
// instrument is erased: a program's ELF header and the places of its segments and section
// headers, the data image's volume header, the co-processor's S-records.
//
// The checks read the files only. A program must be one the instrument's loader will start:
// a whole 32-bit little-endian ELF header, its program and section header tables inside the
// file, every loadable segment's bytes inside the file and the empty first section header in
// place (a file cut short loses the section headers, which lie at its end). The data image must
// begin with a sound ufs volume header whose header, bitmaps and inode table lie inside the
// file, and fit the data partition. The S-record file must be records only, each with its count
// and checksum right, up to its termination record.
#include "loader.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr long ELF_EHDR = 52, ELF_PHDR = 32, ELF_SHDR = 40;
constexpr uint32_t ELF_PHNUM_MAX = 64;
constexpr uint32_t PT_LOAD = 1;
constexpr long UFS_TEXTE = 7;
constexpr uint32_t UFS_INODE = 18, UFS_BLOC_MAX = 512, UFS_BLOCS_MAX = 65535,
                   UFS_INODES_MAX = 65536;
constexpr uint32_t UFS_BITMAPS_MAX = (UFS_BLOCS_MAX / 8 + 1) + (UFS_INODES_MAX / 8 + 1);
constexpr long PARTITION_DATA = 32L << 20;   // /dev/hd/hdd

uint32_t le16(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// The whole file in a new buffer (free it), its size in *taille; nullptr when unreadable.
unsigned char *lire_fichier(const char *chemin, long *taille)
{
    FILE *f = fopen(chemin, "rb");
    if (!f)
        return nullptr;
    unsigned char *buf = nullptr;
    if (fseek(f, 0, SEEK_END) == 0 && (*taille = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<unsigned char *>(malloc((size_t)*taille + 1));
        if (buf && fread(buf, 1, (size_t)*taille, f) != (size_t)*taille) {
            free(buf);
            buf = nullptr;
        }
    }
    fclose(f);
    return buf;
}

const char *const *defaut_elf(const unsigned char *e, long taille)
{
    if (taille < ELF_EHDR)
        return ImageTronquee;
    if (memcmp(e, "\x7f" "ELF", 4) != 0 || e[4] != 1 || e[5] != 1)
        return ImageEnteteElf;
    uint32_t phoff = le32(e + 28), shoff = le32(e + 32);
    uint32_t phentsize = le16(e + 42), phnum = le16(e + 44);
    uint32_t shentsize = le16(e + 46), shnum = le16(e + 48), shstrndx = le16(e + 50);
    if (phentsize != ELF_PHDR || phnum == 0 || phnum > ELF_PHNUM_MAX || shentsize != ELF_SHDR ||
        shnum == 0 || shstrndx >= shnum)
        return ImageEnteteElf;
    if ((uint64_t)phoff + phnum * ELF_PHDR > (uint64_t)taille ||
        (uint64_t)shoff + shnum * ELF_SHDR > (uint64_t)taille)
        return ImageTronquee;
    for (uint32_t i = 0; i < phnum; i++) {
        const unsigned char *ph = e + phoff + i * ELF_PHDR;
        if (le32(ph) == PT_LOAD && (uint64_t)le32(ph + 4) + le32(ph + 16) > (uint64_t)taille)
            return ImageSegment;
    }
    for (long i = 0; i < ELF_SHDR; i++)
        if (e[shoff + i] != 0)
            return ImageSections;
    return nullptr;
}

// The header: the version text, the block size (u16), then the sizes of the bitmap area, the
// block bitmap, the inode bitmap, the inode table and the data area (u32 in "ufs 1.5", u16 in
// "ufs 1.4"); the bitmaps and the inode table follow it without gaps.
const char *const *defaut_volume(const unsigned char *v, long taille)
{
    if (taille < UFS_TEXTE)
        return ImageTronquee;
    bool large = memcmp(v, "ufs 1.5", UFS_TEXTE) == 0;
    if (!large && memcmp(v, "ufs 1.4", UFS_TEXTE) != 0)
        return ImageVolume;
    long entete = large ? 29 : 19;
    if (taille < entete)
        return ImageTronquee;
    uint32_t bloc = le16(v + 7), t[5];
    for (int i = 0; i < 5; i++)
        t[i] = large ? le32(v + 9 + 4 * i) : le16(v + 9 + 2 * i);
    uint32_t bitmaps = t[0], bitmap_blocs = t[1], bitmap_inodes = t[2], table = t[3],
             donnees = t[4];
    if (bloc < 2 || bloc > UFS_BLOC_MAX || bloc % 2 != 0 || table == 0 || table % UFS_INODE != 0 ||
        donnees % bloc != 0)
        return ImageVolume;
    uint32_t inodes = table / UFS_INODE, blocs = donnees / bloc;
    if (inodes > UFS_INODES_MAX || blocs > UFS_BLOCS_MAX || bitmap_blocs < (blocs + 7) / 8 ||
        bitmap_inodes < (inodes + 7) / 8 || (uint64_t)bitmap_blocs + bitmap_inodes != bitmaps ||
        bitmaps > UFS_BITMAPS_MAX)
        return ImageVolume;
    if ((uint64_t)entete + bitmaps + table > (uint64_t)taille)
        return ImageTronquee;
    if (taille > PARTITION_DATA)
        return ImageTropGrande;
    return nullptr;
}

// Address bytes of a record type; 0 for the reserved S4 and for what is no type.
int octets_adresse(unsigned char type)
{
    switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
    }
}

// One record of n characters (no line end): 1 for a termination record, 0 for another sound
// record, -1 for a damaged one. The count covers the address, the data and the checksum; the
// low byte of the count plus those bytes is 0xFF.
int enregistrement(const unsigned char *l, long n)
{
    if (n < 4 || l[0] != 'S' || octets_adresse(l[1]) == 0 || n % 2 != 0)
        return -1;
    int octets[256];
    long compte = (n - 2) / 2;
    if (compte > 256)
        return -1;
    for (long i = 0; i < compte; i++) {
        int h = chiffre_hex(l[2 + 2 * i]), b = chiffre_hex(l[3 + 2 * i]);
        if (h < 0 || b < 0)
            return -1;
        octets[i] = h * 16 + b;
    }
    if (octets[0] != compte - 1 || octets[0] < octets_adresse(l[1]) + 1)
        return -1;
    unsigned somme = 0;
    for (long i = 0; i < compte; i++)
        somme += (unsigned)octets[i];
    if ((somme & 0xFF) != 0xFF)
        return -1;
    return l[1] >= '7' ? 1 : 0;
}

// Every line a sound record, up to a termination record that only line ends follow.
const char *const *defaut_srec(const unsigned char *f, long taille)
{
    long i = 0;
    for (;;) {
        while (i < taille && (f[i] == '\r' || f[i] == '\n'))
            i++;
        if (i == taille)
            return ImageSrec;   // no termination record
        long debut = i;
        while (i < taille && f[i] != '\r' && f[i] != '\n')
            i++;
        int r = enregistrement(f + debut, i - debut);
        if (r < 0)
            return ImageSrec;
        if (r == 1)
            break;
    }
    while (i < taille && (f[i] == '\r' || f[i] == '\n'))
        i++;
    return i == taille ? nullptr : ImageSrec;
}
}  // namespace

image_genre genre_image(const char *fichier)
{
    size_t n = strlen(fichier);
    if (n >= 4 && strcmp(fichier + n - 4, ".elf") == 0)
        return image_genre::programme;
    if (n >= 4 && strcmp(fichier + n - 4, ".mot") == 0)
        return image_genre::srec;
    if (strncmp(fichier, "hddimg", 6) == 0)
        return image_genre::volume;
    return image_genre::brut;
}

const char *const *image_defaut(const char *chemin, image_genre genre)
{
    long taille = 0;
    unsigned char *contenu = lire_fichier(chemin, &taille);
    if (!contenu)
        return ImageIllisible;
    const char *const *defaut = nullptr;
    if (genre == image_genre::programme)
        defaut = defaut_elf(contenu, taille);
    else if (genre == image_genre::volume)
        defaut = defaut_volume(contenu, taille);
    else if (genre == image_genre::srec)
        defaut = defaut_srec(contenu, taille);
    free(contenu);
    return defaut;
}

void image_signaler(const char *fichier, const char *const *defaut, const char *chemin)
{
    char texte[LOG_MAX];
    snprintf(texte, sizeof texte, "%s %s : %s", Texte(ImageRefusee), fichier, Texte(defaut));
    MessagePopup(Texte(Erreur), texte);
    snprintf(buff_Log, sizeof buff_Log, "%s : %s on %s\n", Texte(Erreur), texte, chemin);
    Write_Log(buff_Log);
}
