// memd_config.cpp - the regions of "/usr/etc/.memd": one "@ 0x<address> ; # <size> ; <flags>"
// a line, flags r (send the region) and + (give the zone a buffer of its own).
#include <cstring>
#include "daemons/memd/memd.h"
#include "drivers/mem/dev_mem.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int MEMD_LINE_MAX = 80;

// The next line of f without its end, cut to size - 1 characters; false at the end of the file.
static bool memd_line(FILE *f, char *line, int size) {
    int n = 0, c = fgetc(f);
    if (c == STREAM_EOF)
        return false;
    for (; c != STREAM_EOF && c != '\n'; c = fgetc(f))
        if (n < size - 1)
            line[n++] = (char)c;
    line[n] = '\0';
    return true;
}

int memd_read_config(int mem, uint16_t *regions, int *count, int *largest) {
    *count = 0;
    *largest = 0;
    FILE *f = fopen(MEMD_CONFIG, "r");
    if (!f)
        return -1;
    char line[MEMD_LINE_MAX];
    while (*count < MEMD_REGION_MAX && memd_line(f, line, sizeof line)) {
        unsigned addr = 0;
        int size = 0;
        char flags[3] = "";
        if (sscanf(line, "@ 0x%x ; # %d ; %2s", &addr, &size, flags) < 2 || size <= 0 ||
            addr > 0xFFFF)
            continue;
        uint8_t *buffer = nullptr;
        if (strchr(flags, '+') && !(buffer = (uint8_t *)malloc((size_t)size)))
            continue;  // no memory for its buffer: the region is left out
        ioctl(mem, (int)MEM_DEFINE_ZONE, (int)addr, size, buffer);
        if (!strchr(flags, 'r'))
            continue;
        ioctl(mem, (int)MEM_WATCH, (int)addr);
        regions[(*count)++] = (uint16_t)addr;
        if (size > *largest)
            *largest = size;
    }
    fclose(f);
    return 0;
}

}  // namespace korvex
