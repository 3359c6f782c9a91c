// fat_time.cpp - the date and time words of FAT entries.
//
// time = seconds / 2 + minutes x 32 + hours x 2048; date = day + month x 32 + (year - 1980) x
// 512. A date word holds the years from 1980: a time before 1980 (an instrument whose clock
// was never set starts in 1970) is written as the first second of 1980, so that a PC never
// shows it a century off. The system's time ends in 2038, well inside what the word holds.
#include "fs/fat/fat.h"
#include "kernel/ktime.h"

namespace korvex {

void fat_unix_to_words(uint32_t seconds, uint16_t *date, uint16_t *time) {
    time_t t = (time_t)seconds;
    tm b;
    gmtime_r(&t, &b);
    if (b.tm_year < 80) {
        *date = 1 << 5 | 1;  // 1980-01-01
        *time = 0;
        return;
    }
    *date = uint16_t((b.tm_year - 80) << 9 | (b.tm_mon + 1) << 5 | b.tm_mday);
    *time = uint16_t(b.tm_hour << 11 | b.tm_min << 5 | b.tm_sec / 2);
}

void fat_now(uint16_t *date, uint16_t *time) {
    timeval tv;
    kernel_gettimeofday(&tv, nullptr);
    uint16_t d, t;
    fat_unix_to_words((uint32_t)tv.tv_sec, &d, &t);
    if (date)
        *date = d;
    if (time)
        *time = t;
}

// Fields out of their ranges (an entry written elsewhere with zero dates) carry over as the
// time library's conversion does; a result it cannot give is 0.
uint32_t fat_time_to_unix(uint16_t date, uint16_t time) {
    tm b{};
    b.tm_sec = 2 * (time & 0x1F);
    b.tm_min = (time >> 5) & 0x3F;
    b.tm_hour = time >> 11;
    b.tm_mday = date & 0x1F;
    b.tm_mon = ((date >> 5) & 0x0F) - 1;
    b.tm_year = (date >> 9) + 80;
    time_t t = mktime(&b);
    return t < 0 ? 0 : (uint32_t)t;
}

}  // namespace korvex
