// Local time: universal time shifted by the zone's minutes west, which the kernel hands out
// with gettimeofday. Nothing in the system sets the zone, so local time is universal time.
// localtime and ctime fill one static record and one static buffer that every task shares.

#include <cstdint>

#include "ulib/syscalls.h"
#include "ulib/timelib.h"

namespace korvex {

namespace {

tm time_local_record;
char time_local_text[TIME_TEXT_SIZE];

// The zone's offset east of Greenwich in seconds; 0 when the zone cannot be read (no task).
int32_t time_local_offset()
{
    timezone tz{0, 0};
    if (gettimeofday(nullptr, &tz) != 0)
        return 0;
    int64_t offset = -60 * int64_t(tz.tz_minuteswest);
    if (offset > INT32_MAX)
        return INT32_MAX;
    return offset < INT32_MIN ? INT32_MIN : int32_t(offset);
}

} // namespace

tm *localtime(const time_t *seconds)
{
    if (seconds == nullptr)
        return nullptr;
    time_to_tm(&time_local_record, seconds, time_local_offset());
    return &time_local_record;
}

char *ctime_r(const time_t *seconds, char *buf)
{
    if (seconds == nullptr || buf == nullptr)
        return nullptr;
    tm local;
    time_to_tm(&local, seconds, time_local_offset());
    return asctime_r(buf, &local);
}

char *ctime(const time_t *seconds)
{
    return ctime_r(seconds, time_local_text);
}

} // namespace korvex
