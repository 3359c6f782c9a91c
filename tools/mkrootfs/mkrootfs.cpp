// mkrootfs - writes the generated files of a built-in image's tree from the image's list.
//
//   mkrootfs [-t seconds] [-T time-file] list folder
//
// The list names every path of the image, one per line, in directory order; mkufs reads the same
// list. A path followed by a generator is made here inside folder:
//   stub INDEX PRIORITY STACK KIND   an 8-byte program link: 0x1B, priority, u16 stack size,
//                                    u16 kind, i16 program-table index (little-endian)
//   bmp WIDTH HEIGHT BITS            a plain generated picture (bmp_write.h)
//   buildid TEXT                     the firmware identifier: TEXT, "_", the build time as
//                                    year-day-month "_" hours "h" minutes "m" seconds "s", CR LF
// Other paths are files of the source tree, copied into folder beforehand.
//
// The build time is -t, else SOURCE_DATE_EPOCH, else now (UTC; the instrument keeps local time
// equal to universal time). -T writes it to a file for mkufs, so that the nodes and the
// identifier carry the same time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "bmp_write.h"

namespace fs = std::filesystem;

namespace {

int error(const std::string &text) {
    fprintf(stderr, "mkrootfs: %s\n", text.c_str());
    return 1;
}

bool number(const std::string &text, long lo, long hi, long *out) {
    char *end;
    errno = 0;
    long v = strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || errno || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

std::string program_link(long index, long priority, long stack, long kind) {
    std::string s(8, '\0');
    s[0] = char(0x1B);
    s[1] = char(priority);
    s[2] = char(stack & 0xFF);
    s[3] = char(stack >> 8);
    s[4] = char(kind & 0xFF);
    s[5] = char(kind >> 8);
    s[6] = char(index & 0xFF);
    s[7] = char(index >> 8 & 0xFF);
    return s;
}

std::string build_id(const std::string &text, time_t when) {
    struct tm t;
    gmtime_r(&when, &t);
    char stamp[40];
    strftime(stamp, sizeof stamp, "_%Y-%d-%m_%Hh%Mm%Ss\r\n", &t);
    return text + stamp;
}

// The contents a generator row asks for, or an error text (returned false).
bool generate(std::istringstream &row, const std::string &generator, time_t when,
              std::string *out) {
    std::string a, b, c, d;
    long v[4];
    if (generator == "stub" && row >> a >> b >> c >> d && number(a, 0, 32767, &v[0]) &&
        number(b, 0, 255, &v[1]) && number(c, 1, 65535, &v[2]) && number(d, 0, 65535, &v[3])) {
        *out = program_link(v[0], v[1], v[2], v[3]);
        return true;
    }
    if (generator == "bmp" && row >> a >> b >> c && number(a, 1, 4096, &v[0]) &&
        number(b, 1, 4096, &v[1]) && number(c, 4, 8, &v[2]) && (v[2] == 4 || v[2] == 8)) {
        *out = mkrootfs::bmp_picture(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]));
        return true;
    }
    if (generator == "buildid" && row >> a) {
        *out = build_id(a, when);
        return true;
    }
    return false;
}

int make_files(const std::string &list, const fs::path &folder, time_t when) {
    std::ifstream in(list);
    if (!in)
        return error(list + ": cannot read");
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        std::istringstream row(line);
        std::string path, generator, extra;
        if (!(row >> path) || path[0] == '#' || !(row >> generator))
            continue;
        std::string data;
        if (!generate(row, generator, when, &data) || row >> extra)
            return error(list + ":" + std::to_string(n) + ": bad row: " + line);
        fs::path host = folder / path.substr(1);
        std::error_code ec;
        fs::create_directories(host.parent_path(), ec);
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        if (ec || !out.write(data.data(), std::streamsize(data.size())))
            return error(host.string() + ": cannot write");
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    time_t when = time(nullptr);
    if (const char *epoch = getenv("SOURCE_DATE_EPOCH"))
        when = time_t(strtoll(epoch, nullptr, 10));
    std::string time_file;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        long v;
        if (strcmp(argv[i], "-t") == 0 && number(argv[i + 1], 0, INT32_MAX, &v))
            when = time_t(v);
        else if (strcmp(argv[i], "-T") == 0)
            time_file = argv[i + 1];
        else
            break;
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: mkrootfs [-t seconds] [-T time-file] list folder\n");
        return 1;
    }
    if (!time_file.empty() && !(std::ofstream(time_file) << (long long)when << "\n"))
        return error(time_file + ": cannot write");
    return make_files(argv[i], argv[i + 1], when);
}
