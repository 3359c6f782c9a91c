// btb's commands against a small filter (in /etc, where a filter may come from outside) and a
// data file: what it prints on standard output and standard error, what it writes, and its exit
// status.
#include <cstring>
#include <string>
#include <vector>
#include "programs/btb/btb.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// Sections over /var/data (base 4), a file that cannot be made, and a PATH one character too
// long; a '/' in a comment ends sec for every line below it.
const std::string FILTER =
    "# Filter of the command tests.\n"
    "\n"
    "/sec|/var/data@4;\n"
    "u8:%d#1@0;\n"
    "u16:%d#2@0;\n"
    "i32:%d#4@0;\n"
    "l32:%l#4@0;\n"
    "f32:%f#4@4;\n"
    "ch:%c#1@8;\n"
    "txt:%s#6@9;\n"
    "short:%s#4@9;\n"
    "big:%d#8@0;\n"
    "wide:%c#2@0;\n"
    "huge:%d#300@0;\n"
    "odd:%q#4@0;\n"
    "minus:%d#1@-8;\n"
    "sz:x%ld#1@0;\n"
    "# no line below is reached: a/b\n"
    "after:%d#1@0;\n"
    "\n"
    "/zero|/var/new@0;\n"
    "v:%d#4@0;\n"
    "\n"
    "/none|/nodir/x@2;\n"
    "v:%d#1@0;\n"
    "\n"
    "/long|/var/" + std::string(BTB_PATH_MAX - 4, 'p') + "@0;\n"
    "v:%d#1@0;\n"
    "\n"
    "/bigoff|/var/data@0;\n"
    "v:%d#1@1234567890123456;\n";

// The data file: 4 bytes before the base, then 0xFFFFFFFF, 1234.5f, 'Z' and "hello\0".
std::string data_file() {
    std::string d = "....";
    d += std::string(4, '\xff');
    float f = 1234.5f;
    d.append((const char *)&f, 4);
    d += "Zhello";
    d += std::string(1, '\0');
    return d;
}

struct btb_case {
    std::vector<const char *> args;  // after "btb"
    std::string input;                // standard input
    std::string out, err;
    int status;
};

void run_cases(const std::vector<btb_case> &cases) {
    static const std::vector<btb_case> *s_cases;
    static std::vector<run_result> s_results;
    static std::vector<std::string> s_data;
    s_cases = &cases;
    s_results.clear();
    s_data.clear();
    utils_run([] {
        for (const btb_case &c : *s_cases) {
            put_file("/etc/f", FILTER);
            put_file("/var/data", data_file());
            put_file("/var/bin", std::string(4, '\x07'));
            std::vector<const char *> argv = {"btb"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            s_results.push_back(run(argv, c.input));
            s_data.push_back(get_file("/var/data"));
        }
    });
    ASSERT_EQ(s_results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        std::string what = "case " + std::to_string(i) + ": " + (cases[i].args.empty() ? "" : cases[i].args.back());
        EXPECT_EQ(s_results[i].out, cases[i].out) << what;
        EXPECT_EQ(s_results[i].err, cases[i].err) << what;
        EXPECT_EQ(s_results[i].status, cases[i].status & 0xFF) << what;
        EXPECT_EQ(s_data[i], data_file()) << what << ": the data file changed";
    }
}

const std::string ERROR = "\r\nerror\r\n", NO_SECTION = "\r\nerror: section not found\r\n",
                  NO_PARAM = "\r\nerror: parameter not found\r\n";

TEST_F(utils_fixture, btb_reads_each_type_of_field_by_name) {
    run_cases({
        {{"-f", "/etc/f", "sec.u8"}, "", "sec.u8= 255\r\n", "", 0},
        {{"-f", "/etc/f", "sec.u16"}, "", "sec.u16= 65535\r\n", "", 0},
        {{"-f", "/etc/f", "sec.i32"}, "", "sec.i32= -1\r\n", "", 0},
        {{"-f", "/etc/f", "sec.l32"}, "", "sec.l32= -1\r\n", "", 0},
        {{"-f", "/etc/f", "sec.f32"}, "", "sec.f32= +1234.5000000e+00\r\n", "", 0},
        {{"-f", "/etc/f", "sec.ch"}, "", "sec.ch= Z\r\n", "", 0},
        // an s field stops after its zero byte, which is sent too, or after SIZE bytes
        {{"-f", "/etc/f", "sec.txt"}, "", std::string("sec.txt= hello\0\r\n", 17), "", 0},
        {{"-f", "/etc/f", "sec.short"}, "", "sec.short= hell\r\n", "", 0},
        // characters between ':' and '%' are ignored; the last one before '#' is the type
        {{"-f", "/etc/f", "sec.sz"}, "", "sec.sz= 255\r\n", "", 0},
        // a section's missing file is made and read as zeros
        {{"-f", "/etc/f", "zero.v"}, "", "zero.v= 0\r\n", "", 0},
    });
}

TEST_F(utils_fixture, btb_edge_cases_of_the_command_language_and_the_filter) {
    run_cases({
        // blanks anywhere are dropped
        {{"-f", "/etc/f", " s e c . u 8 "}, "", "sec.u8= 255\r\n", "", 0},
        // the end of the text acts as LF; a LF inside it ends the text
        {{"-f", "/etc/f", "sec.u8\nsec.u16"}, "", "sec.u8= 255\r\n", "", 0},
        // several commands in one line
        {{"-f", "/etc/f", "sec.u8;sec.ch"}, "", "sec.u8= 255\r\nsec.ch= Z\r\n", "", 0},
        // a doubled ';' makes the next section ";sec", and nothing after it runs
        {{"-f", "/etc/f", "sec.u8;;sec.u8;sec.u16"}, "", "sec.u8= 255\r\n;sec.", NO_SECTION, 0},
        // a section the filter lacks ends the run after its name and dot
        {{"-f", "/etc/f", "nosec.u8;sec.u8"}, "", "nosec.", NO_SECTION, 0},
        {{"-f", "/etc/f", "sec.nope;sec.u8"}, "", "sec.nope", NO_PARAM, 0},
        // a '/' in a comment ends the section
        {{"-f", "/etc/f", "sec.after"}, "", "sec.after", NO_PARAM, 0},
        // a PATH that does not open leaves no data file (with -b, the -b file is used)
        {{"-f", "/etc/f", "none.v"}, "", "none.v", ERROR, 0},
        {{"-b", "/var/bin", "-f", "/etc/f", "none.v"}, "", "none.v= 7\r\n", "", 0},
        // the field before the start of the file
        {{"-f", "/etc/f", "sec.minus"}, "", "sec.minus", ERROR, 0},
        // ctrl-x ends the run, successfully
        {{"-f", "/etc/f"}, "sec.u8\r\x18sec.u16\r", "sec.u8= 255\r\n", "", 0},
        // a command begun but not ended at the end of the input is dropped (its echo stays)
        {{"-f", "/etc/f"}, "sec.u8\rsec.u1", "sec.u8= 255\r\nsec.", "", 0},
        // a byte of 0x80 or more ends the input
        {{"-f", "/etc/f"}, "sec.u8;\x80sec.u16;", "sec.u8= 255\r\n", "", 0},
    });
}

TEST_F(utils_fixture, btb_refuses_sizes_beyond_the_type_and_names_paths_and_numbers_past_their_limits) {
    std::string name32(32, 'n'), name31(31, 'n');
    std::string value32 = "sec.u8=" + std::string(32, '1');
    static std::string s_long_name, s_long_param, s_ok_param, s_long_value;
    s_long_name = name32 + ".u8";
    s_long_param = "sec." + name32;
    s_ok_param = "sec." + name31;
    s_long_value = value32;
    run_cases({
        {{"-f", "/etc/f", "sec.big"}, "", "sec.big", ERROR, 0},
        {{"-f", "/etc/f", "sec.big=1"}, "", "sec.big=1\r\n", ERROR, 0},
        {{"-f", "/etc/f", "sec.wide"}, "", "sec.wide", ERROR, 0},
        {{"-f", "/etc/f", "sec.wide=ab"}, "", "sec.wide=ab\r\n", ERROR, 0},
        {{"-f", "/etc/f", "sec.huge"}, "", "sec.huge", ERROR, 0},  // 300 is 44 in a byte
        {{"-f", "/etc/f", "sec.odd"}, "", "sec.odd", ERROR, 0},
        {{"-f", "/etc/f", "sec.txt=abc"}, "", "sec.txt=abc\r\n", ERROR, 0},
        {{"-f", "/etc/f", s_long_name.c_str()}, "", "", ERROR, 0},
        {{"-f", "/etc/f", s_long_param.c_str()}, "", "sec.", ERROR, 0},
        {{"-f", "/etc/f", s_ok_param.c_str()}, "", s_ok_param, NO_PARAM, 0},
        {{"-f", "/etc/f", s_long_value.c_str()}, "", "sec.u8=", ERROR, 0},
        {{"-f", "/etc/f", "long.v"}, "", "long.", ERROR, 0},
        {{"-f", "/etc/f", "bigoff.v"}, "", "bigoff.v", ERROR, 0},
    });
}

TEST_F(utils_fixture, btb_options_and_files_that_do_not_open) {
    run_cases({
        {{"-f"}, "", "", "", -1},
        {{"sec.u8", "-b"}, "", "", "", -1},
        {{"-fi", "/etc/f", "sec.u8"}, "", "", "cannot open filter file\r\n", -1},  // no value
        {{"-f", "/nope", "sec.u8"}, "", "", "cannot open filter file\r\n", -1},
        {{"-b", "-f", "/etc/f", "sec.u8"}, "", "", "cannot open bin file\r\n", -1},
        {{"-f", "/etc/f", "-i", "/nope"}, "", "", "cannot open cmd file\r\n", -1},
        {{"-al", "-f", "/etc/f", "x.y", "sec.u8"}, "", "sec.u8= 255\r\n", "", 0},  // the last text counts
        {{"-f", "/etc/f", "-i", "/var/f2", "sec.u8"}, "", "", "cannot open cmd file\r\n", -1},
    });
}

TEST_F(utils_fixture, btb_takes_commands_from_a_command_file_or_standard_input_line_by_line) {
    static run_result from_file, from_input, default_filter;
    utils_run([] {
        put_file("/etc/f", FILTER);
        put_file("/var/data", data_file());
        put_file("/var/cmd", "sec.u8\nsec.ch\n");
        from_file = run({"btb", "-f", "/etc/f", "-i", "/var/cmd"});
        from_input = run({"btb", "-f", "/etc/f"}, "sec.i32=-2;sec.i32\r\nsec.u16\r\n");
        default_filter = run({"btb", "sec.u8"});
    });
    EXPECT_EQ(from_file.out, "sec.u8= 255\r\nsec.ch= Z\r\n");
    EXPECT_EQ(from_input.out, "sec.i32=-2\r\nsec.i32= -2\r\nsec.u16= 65534\r\n");
    EXPECT_EQ(from_input.status, 0);
    // korvex-app's default filter is /usr/share/btb/.btb, which this harness has not
    EXPECT_EQ(default_filter.err, "cannot open filter file\r\n");
    EXPECT_EQ(default_filter.status, 255);
}

TEST_F(utils_fixture, btb_writes_the_low_bytes_of_each_type_and_reads_them_back) {
    static run_result r;
    static std::string data;
    utils_run([] {
        put_file("/etc/f", FILTER);
        put_file("/var/data", data_file());
        r = run({"btb", "-f", "/etc/f"},
                "sec.u16=4660\nsec.f32=-2.5\nsec.ch=Qx\nsec.u8=258\nsec.u16\nsec.f32\nsec.ch\n");
        data = get_file("/var/data");
    });
    EXPECT_EQ(r.out, "sec.u16=4660\r\nsec.f32=-2.5\r\nsec.ch=Qx\r\nsec.u8=258\r\n"
                     "sec.u16= 4610\r\nsec.f32= -2.5000000000e+00\r\nsec.ch= Q\r\n");
    EXPECT_EQ(r.err, "");
    std::string want = data_file();
    want[4] = 2;  // 258's low byte, over 4660's 0x34
    want[5] = 0x12;
    float f = -2.5f;
    memcpy(&want[8], &f, 4);
    want[12] = 'Q';
    EXPECT_EQ(data, want);
}

}  // namespace
}  // namespace korvex
