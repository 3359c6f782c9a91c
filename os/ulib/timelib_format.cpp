// strftime: broken-down time as text by a format.
//
// Conversions (numbers are two digits unless said otherwise; "blank" means a leading zero
// digit shows as a space):
//   %a %A  day name, short and full          %b %h %B  month name, short and full
//   %C  century (years since 1900 / 100 + 19) %d  day of month     %e  the same, blank
//   %H  hour 00-23   %k  the same, blank       %I  hour 01-12       %l  the same, blank
//   %j  day of year, three digits             %m  month 01-12      %M  minute   %S  second
//   %p  AM/PM   %P  am/pm                     %u  weekday 1-7, Monday 1   %w  weekday 0-6
//   %U  week of the year from Sunday          %W  week of the year from Monday
//   %y  year of the century    %Y  %C then %y  %Z  nothing (the zone has no name)
//   %n  line feed   %t  tab   %%  "%"
//   %c = "%b %a %d %k:%M:%S %Z %Y"   %D = "%m/%d/%y"   %r = "%I:%M:%S %p"   %R = "%H:%M"
//   %T = "%H:%M:%S"   %x = "%b %a %d"   %X = "%k:%M:%S"
// The modifiers E and O are skipped; any other character after "%" writes nothing. A day or
// month name out of range writes "?".
//
// The text is cut off, not refused, when the buffer is full: strftime(buf, 8, "%Y.%m.%d", t)
// writes "2024.03" and its zero and returns 7.

#include <cstring>

#include "ulib/timelib.h"
#include "ulib/timelib_names.h"

namespace korvex {

namespace {

// The caller's buffer and how much of it is left before the terminating zero.
struct time_out {
    char *buf;
    size_t room;
    size_t n;
};

// false once the buffer is full: output stops there.
bool time_out_put(time_out *o, const char *text, size_t len)
{
    size_t k = len < o->room ? len : o->room;
    memcpy(o->buf + o->n, text, k);
    o->n += k;
    o->room -= k;
    return k == len;
}

// Fields are widened first: a record made by hand may hold any int32 in any field.
bool time_out_2digits(time_out *o, int64_t value, bool blank)
{
    char two[3];
    time_put_2digits(two, int32_t(value % 100));
    if (blank && two[0] == '0')
        two[0] = ' ';
    return time_out_put(o, two, 2);
}

bool time_out_name(time_out *o, const char *const *names, int count, int32_t index)
{
    const char *name = index >= 0 && index < count ? names[index] : "?";
    return time_out_put(o, name, strlen(name));
}

int32_t time_hour12(int32_t hour)
{
    int32_t h = hour % 12;
    return h == 0 ? 12 : h;
}

bool time_format(time_out *o, const char *fmt, const tm *t);

// One conversion; false when the buffer is full.
bool time_convert(time_out *o, char conv, const tm *t)
{
    char one;
    switch (conv) {
    case 'a': return time_out_name(o, time_day_abbr, 7, t->tm_wday);
    case 'A': return time_out_name(o, time_day_full, 7, t->tm_wday);
    case 'b': case 'h': return time_out_name(o, time_month_abbr, 12, t->tm_mon);
    case 'B': return time_out_name(o, time_month_full, 12, t->tm_mon);
    case 'C': return time_out_2digits(o, t->tm_year / 100 + 19, false);
    case 'd': return time_out_2digits(o, t->tm_mday, false);
    case 'e': return time_out_2digits(o, t->tm_mday, true);
    case 'H': return time_out_2digits(o, t->tm_hour, false);
    case 'k': return time_out_2digits(o, t->tm_hour, true);
    case 'I': return time_out_2digits(o, time_hour12(t->tm_hour), false);
    case 'l': return time_out_2digits(o, time_hour12(t->tm_hour), true);
    case 'j':
        time_put_digit(&one, int32_t((int64_t(t->tm_yday) + 1) / 100 % 10));
        return time_out_put(o, &one, 1) && time_out_2digits(o, int64_t(t->tm_yday) + 1, false);
    case 'm': return time_out_2digits(o, int64_t(t->tm_mon) + 1, false);
    case 'M': return time_out_2digits(o, t->tm_min, false);
    case 'S': return time_out_2digits(o, t->tm_sec, false);
    case 'n': return time_out_put(o, "\n", 1);
    case 't': return time_out_put(o, "\t", 1);
    case 'p': return time_out_put(o, t->tm_hour < 12 ? "AM" : "PM", 2);
    case 'P': return time_out_put(o, t->tm_hour < 12 ? "am" : "pm", 2);
    case 'u':
        time_put_digit(&one, t->tm_wday == 0 ? 7 : t->tm_wday);
        return time_out_put(o, &one, 1);
    case 'w':
        time_put_digit(&one, t->tm_wday);
        return time_out_put(o, &one, 1);
    case 'U': return time_out_2digits(o, (int64_t(t->tm_yday) + 7 - t->tm_wday) / 7, false);
    case 'W':
        return time_out_2digits(o, (int64_t(t->tm_yday) + 7 - (int64_t(t->tm_wday) + 6) % 7) / 7,
                                false);
    case 'y': return time_out_2digits(o, t->tm_year % 100, false);
    case 'Y': return time_convert(o, 'C', t) && time_convert(o, 'y', t);
    case 'Z': return true;
    case '%': return time_out_put(o, "%", 1);
    case 'c': return time_format(o, "%b %a %d %k:%M:%S %Z %Y", t);
    case 'D': return time_format(o, "%m/%d/%y", t);
    case 'r': return time_format(o, "%I:%M:%S %p", t);
    case 'R': return time_format(o, "%H:%M", t);
    case 'T': return time_format(o, "%H:%M:%S", t);
    case 'x': return time_format(o, "%b %a %d", t);
    case 'X': return time_format(o, "%k:%M:%S", t);
    default: return true;   // unknown: nothing
    }
}

// The whole format; false when the buffer is full.
bool time_format(time_out *o, const char *fmt, const tm *t)
{
    for (const char *f = fmt; *f != '\0'; f++) {
        if (*f != '%') {
            if (!time_out_put(o, f, 1))
                return false;
            continue;
        }
        f++;
        while (*f == 'E' || *f == 'O')
            f++;
        if (*f == '\0')   // a "%" at the very end ends the output
            return true;
        if (!time_convert(o, *f, t))
            return false;
    }
    return true;
}

} // namespace

size_t strftime(char *buf, size_t size, const char *fmt, const tm *t)
{
    if (buf == nullptr || size == 0)
        return 0;
    time_out o{buf, size - 1, 0};
    if (fmt != nullptr && t != nullptr)
        time_format(&o, fmt, t);
    buf[o.n] = '\0';
    return o.n;
}

} // namespace korvex
