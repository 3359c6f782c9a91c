// stdio.h - the firmware's own small standard output: three streams per task.
//
// Every program task and thread has its own standard input, output and error stream records,
// with 256-byte buffers, in the library area at the bottom of its stack (reserved when the
// task is made). Output goes through the system's write: standard output and standard
// error are unbuffered (what one call prints is written at its end, so nothing waits in a
// buffer when a program ends by exit), streams on files are written when full or by fflush.
// A pipe that has no room yet is written again a tick later until its reader takes the rest. Input is read through the system's read a buffer at a time (up to 256 bytes per
// read), so bytes that arrive behind the ones asked for wait in the stream. A task that is no
// program task has no streams: output to them fails with -1, input gives STREAM_EOF. Further
// streams on files come from the kernel heap (fopen). Formatting is the firmware's own engine
// (ulib/format.h).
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
constexpr uint8_t STREAM_UNBUFFERED = 2;  // write at the end of every call
constexpr uint8_t STREAM_INPUT = 4;       // a reading stream: buffer holds bytes not yet taken

struct FILE {
    int32_t fd;
    uint8_t mode;
    uint8_t error;   // a write failed
    uint16_t count;  // bytes waiting in buffer (input: bytes the last read brought)
    uint16_t next;   // input: the next byte of buffer to hand out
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
// An input stream is left as it is (0).
int fflush(FILE *f);

// The next byte of f (0..255), reading a new buffer when the stream holds none; STREAM_EOF
// when the read gives no byte (end of file, a tty read that timed out: a later call reads
// again) or fails (the stream's error flag set), and for a NULL stream.
int fgetc(FILE *f);
int getchar();  // fgetc(stdin)
// Puts c back into the input stream f, so that the next fgetc gives it: always possible right
// after fgetc gave a byte, and into an empty stream. c, or STREAM_EOF (c is STREAM_EOF, f is no
// input stream or holds unread bytes before which there is no room).
int ungetc(int c, FILE *f);

// A stream on the file at path, its record from the kernel heap: how "r" reads (open flags
// 0x01), "w" writes from the start of a created or emptied file (0x106), "a" writes at the end
// of a created or existing one (0x0E). NULL when the mode is another, the open fails or no
// memory is left (nothing stays open then).
FILE *fopen(const char *path, const char *how);
// Writes what an output stream holds, closes its descriptor and frees the record of a stream
// that fopen made. 0, or STREAM_EOF when the write or the close failed (the record is freed
// all the same). Not for the task's own three streams.
int fclose(FILE *f);

}  // namespace korvex
