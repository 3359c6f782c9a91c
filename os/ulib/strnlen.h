// strnlen.h - strnlen, the POSIX bounded string length, as the system's own: the instrument's C
// library declares it only outside strict C++, so the firmware does not take it from there.
#pragma once
#include <cstddef>
#include <cstring>

namespace korvex {

// The length of s, reading at most max characters: max when none of them ends it.
inline size_t strnlen(const char *s, size_t max) {
    const void *end = memchr(s, 0, max);
    return end ? (size_t)((const char *)end - s) : max;
}

}  // namespace korvex
