// date.cpp - prints the date and time, or sets the clock and then prints it.
//
// Options: -R the form with a comma after the day name (-u with it names the zone "GMT"),
// -s STRING sets the clock to STRING, -d STRING shows STRING without setting anything. The
// first argument after the options is looked at alone: +FORMAT is a strftime format (+%f is
// "%Y.%m.%d-%H:%M:%S"), anything else is a time to set when no -s or -d came before.
//
// A time is read into a copy of the current local time whose seconds, minutes and hours are
// 0. Without ':' it is MMDDhhmm with an optional year (a year before 1900 counts from 1900:
// 22 is 1922); with ':' it is one of six set forms (see date_set_forms), the first whose count
// of values matches. The printed time is that record as parsed: its day name is the current
// day's. A time outside what the clock holds (1970 to 2038) is refused, not set.
#include <cstring>
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/getopt.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int DATE_BUFFER = 128;

struct date_request {
    bool rfc;            // -R
    bool gmt;            // -u
    const char *format;  // after '+', NULL for the default
    const char *string;  // the time to parse, NULL for none
    bool set;            // set the clock to it
};

// The options and the argument after them: 0, or -1 (an unknown option, a missing value, a
// second -s or -d).
static int date_parse(int argc, char *argv[], date_request *r) {
    getopt_state g;
    for (int c; (c = getopt_r(&g, argc, argv, "Rs:ud:")) != -1;) {
        if (c == 'R') {
            r->rfc = true;
        } else if (c == 'u') {
            r->gmt = true;
        } else if ((c == 's' || c == 'd') && !r->string) {
            r->string = g.value;
            r->set = c == 's';
        } else {
            return -1;
        }
    }
    const char *next = g.index < argc ? argv[g.index] : nullptr;
    if (next && next[0] == '+') {
        r->format = next + 1;
    } else if (next && !r->string) {
        r->string = next;
        r->set = true;
    }
    return 0;
}

// MMDDhhmm[year] into t: true when four or five values were read.
static bool date_parse_compact(const char *s, tm *t) {
    int mon, mday, hour, min, year;
    int n = sscanf(s, "%2d%2d%2d%2d%d", &mon, &mday, &hour, &min, &year);
    if (n != 4 && n != 5)
        return false;
    t->tm_mon = mon - 1;
    t->tm_mday = mday;
    t->tm_hour = hour;
    t->tm_min = min;
    if (n == 5)
        t->tm_year = year > 1899 ? year - 1900 : year;
    return true;
}

// The set forms, tried in order: a form is taken when it converts exactly `count` values,
// which go to the fields named by `fields` in order (Y year, M month, D day, h hour, m minute,
// s second).
static const struct {
    const char *form;
    int count;
    const char *fields;
} date_set_forms[] = {
    {"%d:%d:%d", 3, "hms"},        {"%d:%d", 2, "hm"},
    {"%d.%d-%d:%d:%d", 5, "MDhms"}, {"%d.%d-%d:%d", 4, "MDhm"},
    {"%d.%d.%d-%d:%d:%d", 6, "YMDhms"}, {"%d.%d.%d-%d:%d", 5, "YMDhm"},
};

static void date_store(tm *t, char field, int v) {
    switch (field) {
    case 'Y': t->tm_year = v - 1900; break;
    case 'M': t->tm_mon = v - 1; break;
    case 'D': t->tm_mday = v; break;
    case 'h': t->tm_hour = v; break;
    case 'm': t->tm_min = v; break;
    default: t->tm_sec = v; break;
    }
}

// A time with ':' into t: true when one of the set forms matched.
static bool date_parse_set_form(const char *s, tm *t) {
    for (const auto &f : date_set_forms) {
        int v[6];
        if (sscanf(s, f.form, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != f.count)
            continue;
        for (int i = 0; i < f.count; i++)
            date_store(t, f.fields[i], v[i]);
        return true;
    }
    return false;
}

// Reads r's string into t and sets the clock when asked: 0, or -1 (reported).
static int date_apply(const date_request &r, tm *t) {
    t->tm_sec = t->tm_min = t->tm_hour = 0;
    bool ok = strchr(r.string, ':') ? date_parse_set_form(r.string, t) : date_parse_compact(r.string, t);
    if (ok && r.set) {
        time_t when = mktime(t);
        ok = when != -1 && stime(&when) >= 0;
    }
    if (!ok) {
        printf("cannot set date\r\n");
        return -1;
    }
    return 0;
}

static const char *date_format(const date_request &r) {
    if (r.format)
        return strncmp(r.format, "%f", 2) == 0 ? "%Y.%m.%d-%H:%M:%S" : r.format;
    if (r.rfc)
        return r.gmt ? "%a, %e %b %Y %H:%M:%S GMT" : "%a, %e %b %Y %H:%M:%S %z";
    return "%a %b %e %H:%M:%S %Z %Y";
}

int date_main(int argc, char *argv[]) {
    char text[DATE_BUFFER] = {};
    date_request r{};
    if (date_parse(argc, argv, &r) < 0)
        return -1;
    time_t now = time(nullptr);
    tm t{};
    if (tm *local = localtime(&now))
        t = *local;
    if (r.string && date_apply(r, &t) < 0)
        return -1;
    if (r.format && !r.format[0]) {
        printf("\n");
        return 0;
    }
    strftime(text, sizeof text, date_format(r), &t);
    printf("%s\n", text);
    printf("\r\n");
    return 0;
}

}  // namespace korvex
