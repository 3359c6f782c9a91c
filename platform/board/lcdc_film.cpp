// lcdc_film.cpp - a camera on the panel, for the tests: "film on PREFIX" films every picture
// the panel shows from then on as PNG files PREFIX1.png, PREFIX2.png ... until "film off",
// the FILM_PICTURES_MAX-th picture, a picture that cannot be written, or the power-off.
//
// The controller's DMA reads the frame over and over; the camera looks at it once every
// FILM_SCAN_NS of the instrument's time and writes a picture when what the panel shows (lit or
// dark, the frame, the palette) differs from the picture before. The first picture is the
// panel as "film on" finds it. A message shown for a tenth of a second is therefore on the
// film however slowly a test's screenshots come, since the scans run on the instrument's clock
// in order with its own events; one shown for less than a scan may be missed, as by an eye.
// Nothing runs while no film is made.
//
// Runs on the CPU thread: the command in the control channel's handler, the scans in alarm
// context.
#include <cstdio>
#include <cstring>
#include "board_internal.h"
#include "outside.h"

constexpr uint64_t FILM_SCAN_NS = 20000000ull;  // 50 looks a second
constexpr uint32_t FILM_PICTURES_MAX = 1000;
constexpr size_t FILM_PIXELS = (size_t)PANEL_WIDTH * PANEL_HEIGHT;
constexpr size_t FILM_WHY_MAX = CONTROL_ANSWER_MAX - 64;

static struct {
    bool on;
    char prefix[CONTROL_LINE_MAX + 1];
    uint32_t pictures;               // written since "film on"
    int lit;                         // the last picture's: 1 lit, 0 dark, -1 none yet
    uint8_t frame[FILM_PIXELS];      // the last picture's frame and palette, while lit
    uint16_t palette[LCDC_PALETTE_SIZE];
    char why[FILM_WHY_MAX];          // why the film stopped by itself; "" when it did not
    model_timer scan;
} s_film;

static void film_stop(const char *why) {
    s_film.on = false;
    model_timer_stop(&s_film.scan);
    snprintf(s_film.why, sizeof s_film.why, "%s", why);
}

// Writes the panel's picture as the next one of the film; false when the film stopped.
static bool film_take(int lit, const uint8_t *frame, const uint16_t *palette) {
    char path[CONTROL_LINE_MAX + 16], err[FILM_WHY_MAX - 32] = "";
    snprintf(path, sizeof path, "%s%u.png", s_film.prefix, (unsigned)s_film.pictures + 1);
    if (lcdc_screenshot(path, err, sizeof err) < 0) {
        film_stop(err);
        return false;
    }
    s_film.pictures++;
    s_film.lit = lit;
    if (lit) {
        memcpy(s_film.frame, frame, FILM_PIXELS);
        memcpy(s_film.palette, palette, sizeof s_film.palette);
    }
    if (s_film.pictures == FILM_PICTURES_MAX)
        film_stop("the film is full");
    return s_film.on;
}

// One look at the panel: a picture when it changed, and the next look.
static void film_scan() {
    if (!s_film.on)
        return;
    static uint8_t frame[FILM_PIXELS];
    uint16_t palette[LCDC_PALETTE_SIZE];
    char err[FILM_WHY_MAX] = "";
    int lit = lcdc_scan(frame, palette, err, sizeof err);
    if (lit < 0) {
        film_stop(err);
        return;
    }
    bool same = lit == s_film.lit &&
                (!lit || (memcmp(frame, s_film.frame, FILM_PIXELS) == 0 &&
                          memcmp(palette, s_film.palette, sizeof palette) == 0));
    if (!same && !film_take(lit, frame, palette))
        return;
    model_timer_at(&s_film.scan, cpu_now_ns() + FILM_SCAN_NS);
}

static void film_count(char *answer) {
    if (s_film.on || !s_film.why[0])
        snprintf(answer, CONTROL_ANSWER_MAX, "ok film %u", (unsigned)s_film.pictures);
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "error: the film stopped after %u pictures: %s",
                 (unsigned)s_film.pictures, s_film.why);
}

void lcdc_film_command(const char *line, char *answer) {
    const char *rest = line + strlen("film");
    rest += strspn(rest, " ");
    if (!*rest) {
        film_count(answer);
    } else if (!strcmp(rest, "off")) {
        film_count(answer);
        s_film.on = false;
        model_timer_stop(&s_film.scan);
    } else if (!strncmp(rest, "on ", 3) && rest[3 + strspn(rest + 3, " ")]) {
        rest += 3 + strspn(rest + 3, " ");
        snprintf(s_film.prefix, sizeof s_film.prefix, "%s", rest);
        s_film.on = true;
        s_film.pictures = 0;
        s_film.lit = -1;
        s_film.why[0] = '\0';
        film_scan();
        if (s_film.on)
            snprintf(answer, CONTROL_ANSWER_MAX, "ok");
        else
            film_count(answer);
    } else {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: film on PREFIX | film off | film");
    }
}

int lcdc_film_attach() {
    model_timer keep = s_film.scan;  // its alarm may still be linked from an earlier init
    memset((void *)&s_film, 0, sizeof s_film);  // no temporary of its size
    s_film.scan = keep;
    model_timer_init(&s_film.scan, film_scan);
    return 0;
}
