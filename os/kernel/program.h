// program.h - the built-in programs: the program table, program links and the search path.
//
// Every program of an image is a row of its program table: a name, a main function, a
// priority, a stack size and a kind. A path names a program through an 8-byte program link
// file (0x1B, priority, stack size, kind, row index); a start checks only the mark and takes
// priority, stack and kind from the row. A path that does not open as given is looked for in
// the folders of process_search_path.
//
// Each image has its own table (korvex-app 47 rows, korvex-boot 36): a start uses the one of
// the image the os library is built for (kernel/image_config.h). Tests put a table of their
// own in its place. The rows' main functions are the programs' own (os/programs/programs.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

using program_main_fn = int(int argc, char *argv[]);

constexpr uint16_t PROGRAM_SYSTEM = 5;  // program kinds: kept with the task, not interpreted
constexpr uint16_t PROGRAM_USER = 1;

// One row; the layout is the table's format.
struct program_entry {
    const char *name;
    program_main_fn *main;
    uint16_t priority;    // the low byte is the thread priority
    uint16_t stack_size;  // bytes
    uint16_t kind;        // 5 system program, 1 user program
    uint16_t zero;
};
static_assert(sizeof(program_entry) == 16, "name, main, four u16");

struct program_table_t {
    const program_entry *rows;
    int32_t count;
};

extern const program_table_t program_table_app;   // korvex-app's 47 programs
extern const program_table_t program_table_boot;  // korvex-boot's 36 programs
// The table program starts use: the image's own unless another was put in its place.
extern const program_table_t *program_table;
// Makes t the table every later program start uses (NULL: the image's own again). Before any
// start.
void kernel_program_table_use(const program_table_t *t);
// Row `index` of the image's table; NULL for an index outside it.
const program_entry *kernel_program_row(int index);

// The 8-byte program link file, little-endian.
constexpr uint8_t PROGRAM_LINK_MARK = 0x1B;
constexpr int PROGRAM_LINK_SIZE = 8;
struct program_link {
    uint8_t mark;        // PROGRAM_LINK_MARK
    uint8_t priority;    // the row's, low byte
    uint16_t stack_size;
    uint16_t kind;
    int16_t index;       // row of the program table
};
static_assert(sizeof(program_link) == PROGRAM_LINK_SIZE && offsetof(program_link, index) == 6,
              "the link file");

// The folders a program path that does not open as given is looked for in, in order.
constexpr int SEARCH_PATH_COUNT = 5;
extern const char *const process_search_path[SEARCH_PATH_COUNT];
constexpr int SEARCH_PATH_BUFFER = 68;  // a composed path and its NUL

// Reads the link that path names into *out: the path as given (from the calling process's
// current directory when relative), else folder + "/" + path for each search folder in order
// (no "/" added when path begins with one). A directory is never taken; a candidate that
// would not fit the 68-byte path buffer is skipped. 0, or -1 (nothing opened, or fewer than 8
// bytes read). Runs under the kernel_lock or at start-up.
int kernel_find_program(const char *path, program_link *out);
// The row a link names, when its mark is 0x1B and its index lies inside the table; else NULL.
const program_entry *kernel_program_of_link(const program_link *l);
// Writes the link of the row called `name` to path (created when missing) and reads it back.
// 0; -1 when no row has that name or the file cannot be written. Start-up.
int kernel_program_link_write(const char *path, const char *name);

}  // namespace korvex
