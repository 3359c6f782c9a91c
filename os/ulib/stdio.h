// stdio.h - the firmware's own small standard output: three streams per task.
//
// Every program task and thread has its own standard input, output and error stream records,
// with 256-byte buffers, in the library area at the bottom of its stack (reserved when the
// task is made). Output goes through the system's write: standard output is line-buffered
// (written at a line feed, when full, or by fflush), standard error is written at the end of
// every call. A task that is no program task has no streams: output to them fails with -1.
// Formatting is the firmware's own engine (ulib/format.h).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace korvex {

struct kernel_task;

constexpr int STREAM_BUFFER = 256;
constexpr int STREAM_EOF = -1;
constexpr size_t STDIO_TASK_AREA = 948;  // the three records of a task

// Stream modes.
constexpr uint8_t STREAM_LINE = 1;        // write at every line feed
constexpr uint8_t STREAM_UNBUFFERED = 2;  // write at the end of every call

struct FILE {
    int32_t fd;
    uint8_t mode;
    uint8_t error;   // a write failed
    uint16_t count;  // bytes waiting in buffer
    char buffer[STREAM_BUFFER];
};
static_assert(3 * sizeof(FILE) <= STDIO_TASK_AREA, "fits the reserved area");

// The library hook: reserves and sets up the three streams of a new task.
void stdio_task_setup(kernel_task *t);
// Offset of the streams in every task's library area; -1 until the first task is set up.
extern int32_t stdio_task_offset;

// The calling task's stream n (0 input, 1 output, 2 error), NULL when it has none.
FILE *stdio_stream(int n);

// stdin, stdout and stderr name the calling task's streams.
struct std_stream {
    int n;
    operator FILE *() const { return stdio_stream(n); }
};
extern const std_stream stdin, stdout, stderr;

// Return the number of characters written, or -1 (no stream, a failed write).
int vfprintf(FILE *f, const char *fmt, va_list ap);
int fprintf(FILE *f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int vprintf(const char *fmt, va_list ap);
int printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Return a non-negative number, or STREAM_EOF.
int fputs(const char *s, FILE *f);
int puts(const char *s);  // s and a line feed
int fputc(int c, FILE *f);
int putchar(int c);
// Writes what f holds (every stream of the task for NULL). 0, or STREAM_EOF when a write failed.
int fflush(FILE *f);

}  // namespace korvex
