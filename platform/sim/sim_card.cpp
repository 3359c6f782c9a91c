// sim_card.cpp - the card as the factory leaves it.
//
// An instrument leaves the factory with an empty results memory on its card: a ufsx volume of
// the card window's 8 MiB made with the tree mode's parameters (10900 nodes, 32768 blocks of
// 256 bytes asked), in bank 0, and the bank record naming bank 0, so that the first start
// loads it into the RAM disk and mounts it on /mem1. The mem image is that volume, made by
// mkufs at build time; its bytes go to the card as they are.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "board_link.h"
#include "sim.h"

namespace {

constexpr uint64_t CARD_BANK0 = 0;
constexpr uint64_t CARD_BANK_RECORD = 0x0C900000;  // "banksd0", a zero byte, the bank's base
constexpr size_t CARD_WINDOW = 8u << 20;

// Whether the slot holds a card (card.type says "none" for an empty one).
bool card_fitted(const char *abs) {
    char kind[16] = {};
    sim_state_read(abs, STATE_CARD_TYPE, 0, kind, sizeof kind - 1);
    return strncmp(kind, "none", 4) != 0;
}

}  // namespace

void sim_factory_card(const sim_world *w) {
    if (!w->mem[0]) {
        sim_say("factory: the card left blank (--mem none)");
        return;
    }
    if (!card_fitted(w->abs))
        return;
    FILE *f = fopen(w->mem, "rb");
    if (!f) {
        sim_say("factory: the card left blank: the mem image %s: %s", w->mem, strerror(errno));
        return;
    }
    std::string image(CARD_WINDOW + 1, '\0');
    size_t n = fread(&image[0], 1, image.size(), f);
    fclose(f);
    if (n == 0 || n > CARD_WINDOW) {
        sim_say("factory: the card left blank: the mem image %s is empty or larger than a bank",
                w->mem);
        return;
    }
    unsigned char record[12] = {'b', 'a', 'n', 'k', 's', 'd', '0', 0, 0, 0, 0, 0};
    int rc = sim_state_write(w->abs, STATE_CARD, CARD_BANK0, image.data(), n);
    if (rc == 0)
        rc = sim_state_write(w->abs, STATE_CARD, CARD_BANK_RECORD, record, sizeof record);
    if (rc < 0)
        sim_warn("factory: cannot write the card: %s", strerror(-rc));
    else
        sim_say("factory: the card holds an empty results memory in bank 0 (%zu bytes)", n);
}
