// Reading through streams, which the shell's line editor uses: a buffer per read of up to 256
// bytes, the end of the input, streams on files opened for reading, writing and appending.
#include <string>
#include "shell_test_util.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using stdio_input = shell_fixture;

// Collects bytes until STREAM_EOF; a byte of 0xff comes back as 255 and so does not end the loop.
std::string read_all(FILE *f) {
    std::string s;
    for (int c; (c = fgetc(f)) != STREAM_EOF;)
        s += (char)c;
    return s;
}

// 300 'a' bytes plus 0xff are typed; the first getchar makes a single 256-byte read, which leaves
// 45 of the 301 bytes on the console.
TEST_F(stdio_input, standard_input_is_read_a_buffer_at_a_time_and_gives_every_byte_once) {
    shell_run([] {
        con_open_std();
        con_type(std::string(300, 'a') + "\xff");
        EXPECT_EQ(getchar(), 'a');
        EXPECT_EQ(con.input.size(), 45u) << "one read took 256 bytes";
        int count = 1;
        // Stops at 300 reads or at the first byte other than 'a', so a missing or wrong byte shows
        // up as a count below 300.
        while (count < 300 && getchar() == 'a')
            count++;
        EXPECT_EQ(count, 300);
        EXPECT_EQ(getchar(), 0xff) << "bytes above 127 are not negative";
        con_type("b");
        EXPECT_EQ(getchar(), 'b') << "an empty stream reads again";
        // After the end, every further getchar keeps returning STREAM_EOF instead of blocking.
        con_end();
        EXPECT_EQ(getchar(), STREAM_EOF);
        EXPECT_EQ(getchar(), STREAM_EOF);
        EXPECT_EQ(fflush(stdin), 0);
        EXPECT_EQ(con.output, "") << "flushing an input stream writes nothing";
        EXPECT_EQ(fgetc(nullptr), STREAM_EOF);
    });
}

// Each stream is closed before the next is opened on the same file, and read_file sees nothing
// until fclose writes the buffered bytes.
TEST_F(stdio_input, fopen_reads_writes_and_appends_files_and_fclose_writes_what_is_left) {
    shell_run([] {
        FILE *w = fopen("/tmp/f", "w");
        ASSERT_NE(w, nullptr);
        fprintf(w, "one %d\n", 1);
        EXPECT_EQ(read_file("/tmp/f"), "") << "a file stream is buffered";
        EXPECT_EQ(fclose(w), 0);
        EXPECT_EQ(read_file("/tmp/f"), "one 1\n");
        FILE *a = fopen("/tmp/f", "a");
        ASSERT_NE(a, nullptr);
        fputs("two\n", a);
        EXPECT_EQ(fclose(a), 0);
        FILE *r = fopen("/tmp/f", "r");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(read_all(r), "one 1\ntwo\n");
        EXPECT_EQ(fclose(r), 0);
        w = fopen("/tmp/f", "w");
        EXPECT_EQ(fclose(w), 0);
        EXPECT_EQ(read_file("/tmp/f"), "") << "w empties the file";
        // The failure cases each give nullptr: a missing file for reading, a missing directory for
        // writing, the mode "r+" and a null mode.
        EXPECT_EQ(fopen("/tmp/missing", "r"), nullptr);
        EXPECT_EQ(fopen("/nodir/x", "w"), nullptr);
        EXPECT_EQ(fopen("/tmp/f", "r+"), nullptr) << "a mode it does not serve";
        EXPECT_EQ(fopen("/tmp/f", nullptr), nullptr);
        EXPECT_EQ(fclose(nullptr), STREAM_EOF);
    });
}

// The file holds "ab"; ungetc has room for one byte before the first unread one, so after reading
// 'a' it can give that byte back, but a second ungetc then has no room.
TEST_F(stdio_input, ungetc_gives_the_byte_back_to_the_next_fgetc) {
    shell_run([] {
        FILE *w = fopen("/tmp/u", "w");
        ASSERT_NE(w, nullptr);
        fputs("ab", w);
        EXPECT_EQ(fclose(w), 0);
        FILE *r = fopen("/tmp/u", "r");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ungetc('z', r), 'z') << "into an empty stream";
        EXPECT_EQ(fgetc(r), 'z');
        EXPECT_EQ(fgetc(r), 'a') << "the file's bytes after it";
        EXPECT_EQ(ungetc('a', r), 'a');
        EXPECT_EQ(ungetc('y', r), STREAM_EOF) << "no room before the first unread byte";
        EXPECT_EQ(read_all(r), "ab");
        // Once read_all has reached the end the buffer is empty, so there is room again and 0xff
        // comes back as 255.
        EXPECT_EQ(ungetc(0xff, r), 0xff) << "into the stream the end left empty";
        EXPECT_EQ(fgetc(r), 0xff);
        EXPECT_EQ(ungetc(STREAM_EOF, r), STREAM_EOF);
        EXPECT_EQ(fclose(r), 0);
        w = fopen("/tmp/u", "w");
        EXPECT_EQ(ungetc('x', w), STREAM_EOF) << "an output stream";
        EXPECT_EQ(fclose(w), 0);
        EXPECT_EQ(ungetc('x', nullptr), STREAM_EOF);
    });
}

}  // namespace
}  // namespace korvex
