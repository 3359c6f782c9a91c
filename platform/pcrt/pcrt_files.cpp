// pcrt_files.cpp - formatted file input and output, file information, copies and folders.
//
// A file handle is a slot of a fixed table of standard streams, plus one. Text and binary files
// are the same on Linux. Paths are taken as given; relative paths are relative to the current
// folder (SetDir).
#include "pcrt.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives a C-style file interface on top of stdio. OpenFile turns the read/write mode and action
// into open flags and a matching fdopen mode, then stores the stream in the first free slot of
// file_table. FmtFile, ReadLine and WriteFile reach that stream through file_get, and CloseFile
// empties the slot again. The other functions work on paths or memory alone: stat for size, type
// and date, a read/write loop for copies, mkdir and chdir for folders, and FindPattern for a
// search in a string.
std::mutex file_lock;
FILE *file_table[PCRT_FILE_MAX];

FILE *file_get(int handle)
{
    std::lock_guard<std::mutex> g(file_lock);
    if (handle < 1 || handle > PCRT_FILE_MAX)
        return nullptr;
    return file_table[handle - 1];
}
}  // namespace

// The last argument is ignored. The stdio mode must agree with the open flags; for example,
// VAL_WRITE_ONLY with VAL_APPEND gives O_WRONLY|O_CREAT|O_APPEND and "a". Returns the slot plus
// one, or -1 when the table is full or when open or fdopen fails.
int OpenFile(const char *path, int readWriteMode, int action, int)
{
    int flags = O_CLOEXEC;
    const char *mode = "r";
    switch (readWriteMode) {
    case VAL_READ_ONLY:
        flags |= O_RDONLY;
        mode = "r";
        break;
    case VAL_WRITE_ONLY:
        flags |= O_WRONLY | O_CREAT;
        mode = action == VAL_APPEND ? "a" : "w";
        break;
    default:
        flags |= O_RDWR | O_CREAT;
        mode = action == VAL_APPEND ? "a+" : "r+";
        break;
    }
    // A read-only file is never truncated or appended to, whatever the action.
    if (readWriteMode != VAL_READ_ONLY) {
        if (action == VAL_TRUNCATE)
            flags |= O_TRUNC;
        else if (action == VAL_APPEND)
            flags |= O_APPEND;
    }
    // The slot search, the open and the filling of the slot all happen under one lock, so two
    // opens cannot take the same slot.
    std::lock_guard<std::mutex> g(file_lock);
    int slot = 0;
    while (slot < PCRT_FILE_MAX && file_table[slot])
        slot++;
    if (slot == PCRT_FILE_MAX)
        return -1;
    int fd = open(path, flags, 0644);
    if (fd < 0)
        return -1;
    FILE *f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        return -1;
    }
    file_table[slot] = f;
    return slot + 1;
}

int CloseFile(int handle)
{
    std::lock_guard<std::mutex> g(file_lock);
    if (handle < 1 || handle > PCRT_FILE_MAX || !file_table[handle - 1])
        return -1;
    int r = fclose(file_table[handle - 1]);
    file_table[handle - 1] = nullptr;
    return r == 0 ? 0 : -1;
}

int FmtFile(int handle, const char *format, ...)
{
    FILE *f = file_get(handle);
    if (!f)
        return -1;
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(f, format, ap);
    va_end(ap);
    return n < 0 ? -1 : n;
}

// Reads up to a newline or end of file and drops every carriage return and every character past
// maxChars, so line must hold maxChars + 1 bytes for the terminator. Returns the number of
// characters stored, or -2 when end of file came before any character; an empty line gives 0.
int ReadLine(int handle, char *line, int maxChars)
{
    FILE *f = file_get(handle);
    if (!f || maxChars < 0)
        return -1;
    int n = 0, c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        if (n < maxChars)
            line[n++] = (char)c;
    }
    line[n] = 0;
    return any ? n : -2;
}

int WriteFile(int handle, const char *buffer, int count)
{
    FILE *f = file_get(handle);
    if (!f || count < 0)
        return -1;
    size_t n = fwrite(buffer, 1, (size_t)count, f);
    // A short write counts as a failure, so a caller never sees a partial count.
    return n == (size_t)count ? (int)n : -1;
}

// Returns 1 and the size only for a regular file; a missing path or a folder gives 0 with the size
// set to 0.
int GetFileInfo(const char *path, long *size)
{
    struct stat st;
    if (stat(path, &st) < 0 || !S_ISREG(st.st_mode)) {
        if (size)
            *size = 0;
        return 0;
    }
    if (size)
        *size = (long)st.st_size;
    return 1;
}

int pcrt_folder_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// The date is the local date of the last modification: month 1 to 12 and a four-digit year.
int GetFileDate(const char *path, int *month, int *day, int *year)
{
    struct stat st;
    if (stat(path, &st) < 0)
        return -1;
    tm lt;
    time_t t = st.st_mtime;
    localtime_r(&t, &lt);
    *month = lt.tm_mon + 1;
    *day = lt.tm_mday;
    *year = lt.tm_year + 1900;
    return 0;
}

// Copies through raw descriptors in blocks of 65536 bytes, and the target is created or truncated
// before any byte is read. An interrupted read or write is retried, and a short write is resumed
// from its offset. Returns 0 at end of file and -1 on any read, write or close error, after which
// the target may be partial.
int CopyFile(const char *source, const char *target)
{
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return -1;
    }
    char buf[65536];
    int result = 0;
    for (;;) {
        ssize_t r = read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            result = r < 0 ? -1 : 0;
            break;
        }
        for (ssize_t off = 0; off < r;) {
            ssize_t w = write(out, buf + off, (size_t)(r - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                result = -1;
                break;
            }
            off += w;
        }
        if (result < 0)
            break;
    }
    close(in);
    // A failed close of the target can mean the data was not written, so it counts as an error.
    if (close(out) < 0)
        result = -1;
    return result;
}

int MakeDir(const char *path)
{
    return mkdir(path, 0755) == 0 ? 0 : -1;
}

int SetDir(const char *path)
{
    return chdir(path) == 0 ? 0 : -1;
}

// Searches buffer from startIndex up to startIndex + numberOfBytes, or to the end of the string
// when the count is negative. Returns the first match, or the last one with startFromRight; case
// folding covers only ASCII letters. Example: buffer "abcdef" with startIndex 1 and numberOfBytes
// 3 clips len to 4, so "cd" is found at 2 but "de" is not found.
int FindPattern(const char *buffer, int startIndex, int numberOfBytes, const char *pattern,
                int caseSensitive, int startFromRight)
{
    if (!buffer || !pattern || startIndex < 0)
        return -1;
    int len = (int)strlen(buffer);
    if (numberOfBytes >= 0 && startIndex + numberOfBytes < len)
        len = startIndex + numberOfBytes;
    int plen = (int)strlen(pattern);
    if (plen == 0 || startIndex + plen > len)
        return -1;
    auto same = [&](int at) {
        for (int k = 0; k < plen; k++) {
            unsigned char a = (unsigned char)buffer[at + k], b = (unsigned char)pattern[k];
            if (!caseSensitive) {
                if (a >= 'A' && a <= 'Z')
                    a = (unsigned char)(a - 'A' + 'a');
                if (b >= 'A' && b <= 'Z')
                    b = (unsigned char)(b - 'A' + 'a');
            }
            if (a != b)
                return false;
        }
        return true;
    };
    if (startFromRight) {
        for (int i = len - plen; i >= startIndex; i--)
            if (same(i))
                return i;
        return -1;
    }
    for (int i = startIndex; i + plen <= len; i++)
        if (same(i))
            return i;
    return -1;
}
