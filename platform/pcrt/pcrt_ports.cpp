// pcrt_ports.cpp - the device list of the USB-serial vendor library, as a table of
// {description, device path, COM port number}.
//
// The updater's settings add entries (so that korvex-sim's console pseudo-terminal can be named
// and numbered); without any, the devices Linux lists in /dev/serial/by-id make the table, in
// name order, numbered from 1. A device handle is the table index plus one.
#include "pcrt.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct port_entry {
    char description[PCRT_PORT_DESC];
    char path[MAX_PATHNAME_LEN];
    int number;
};
std::mutex port_lock;
port_entry port_table[PCRT_PORT_MAX];
int port_count = 0;        // entries from the settings
port_entry found[PCRT_PORT_MAX];
int found_count = 0;       // entries of the last listing

void copy_text(char *dst, size_t size, const char *src)
{
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = 0;
}

// Fills `found` from the settings' table, or else from /dev/serial/by-id.
void port_list_devices()
{
    if (port_count > 0) {
        std::copy(port_table, port_table + port_count, found);
        found_count = port_count;
        return;
    }
    found_count = 0;
    const char *dir = "/dev/serial/by-id";
    DIR *d = opendir(dir);
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        if (found_count == PCRT_PORT_MAX)
            break;
        port_entry &p = found[found_count];
        copy_text(p.description, sizeof p.description, n.c_str());
        snprintf(p.path, sizeof p.path, "%s/%s", dir, n.c_str());
        p.number = found_count + 1;
        found_count++;
    }
}
}  // namespace

int pcrt_port_add(const char *description, const char *path, int number)
{
    std::lock_guard<std::mutex> g(port_lock);
    if (port_count == PCRT_PORT_MAX || number < 1 || number > PCRT_COM_MAX)
        return -1;
    port_entry &p = port_table[port_count++];
    copy_text(p.description, sizeof p.description, description);
    copy_text(p.path, sizeof p.path, path);
    p.number = number;
    return 0;
}

void pcrt_port_clear()
{
    std::lock_guard<std::mutex> g(port_lock);
    port_count = 0;
    found_count = 0;
}

const char *pcrt_port_path(int number)
{
    std::lock_guard<std::mutex> g(port_lock);
    if (found_count == 0)
        port_list_devices();
    for (int i = 0; i < found_count; i++) {
        if (found[i].number == number)
            return found[i].path;
    }
    return nullptr;
}

FT_STATUS FT_ListDevices(void *arg1, void *arg2, unsigned flags)
{
    if (flags != (FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION) || !arg1 || !arg2)
        return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> g(port_lock);
    port_list_devices();
    char **bufs = static_cast<char **>(arg1);
    for (int i = 0, room = 1; i < found_count && room; i++) {
        room = bufs[i] != nullptr;
        if (room)
            copy_text(bufs[i], PCRT_PORT_DESC, found[i].description);
    }
    *static_cast<unsigned long *>(arg2) = (unsigned long)found_count;
    return FT_OK;
}

FT_STATUS FT_Open(int deviceIndex, FT_HANDLE *handle)
{
    std::lock_guard<std::mutex> g(port_lock);
    if (deviceIndex < 0 || deviceIndex >= found_count || !handle)
        return FT_DEVICE_NOT_FOUND;
    *handle = reinterpret_cast<FT_HANDLE>((uintptr_t)deviceIndex + 1);
    return FT_OK;
}

FT_STATUS FT_GetComPortNumber(FT_HANDLE handle, long *portNumber)
{
    std::lock_guard<std::mutex> g(port_lock);
    uintptr_t i = reinterpret_cast<uintptr_t>(handle);
    if (i < 1 || (int)i > found_count || !portNumber)
        return FT_INVALID_PARAMETER;
    *portNumber = found[i - 1].number;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE)
{
    return FT_OK;
}
