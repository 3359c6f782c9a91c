// mem_text.cpp - numbers and paths of the memory tree as text.
//
//     mem_itoa(-12, b, 10) -> "-12"    mem_itoa(-12, b, 16) -> "C"    mem_itoa(255, b, 16) -> "FF"
//
// A negative value is written by its magnitude; only base 10 shows its sign.
#include <cstring>
#include "storage/records/mem_tree.h"
#include "ulib/format.h"

namespace korvex {

char *mem_itoa(int32_t value, char *buffer, int base) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (base < 2 || base > 36)
        return nullptr;
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    char reversed[34];
    int n = 0;
    do {
        reversed[n++] = digits[magnitude % (uint32_t)base];
        magnitude /= (uint32_t)base;
    } while (magnitude);
    if (value < 0 && base == 10)
        reversed[n++] = '-';
    for (int i = 0; i < n; i++)
        buffer[i] = reversed[n - 1 - i];
    buffer[n] = '\0';
    return buffer + n;
}

const char *mem_basename(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void mem_append_object_number(char *path, int n) {
    size_t len = strlen(path);
    if (len < (size_t)MEM_PATH_SIZE)
        snprintf(path + len, (size_t)MEM_PATH_SIZE - len, "/%03d", n);
}

}  // namespace korvex
