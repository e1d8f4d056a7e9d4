// hxbench_tree: writes a contest committee's folder of logs for the batch
// benchmark: N real-size logs in 50 folders, half ALL logs of 1,500 QSOs and
// half Cabrillo logs of 200 to 1,500 QSOs in the styles loggers write
// (template columns, mixed, single blanks or a wide frequency). The same
// arguments always give the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "loggen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: hxbench_tree N DIR\n", stderr);
        return 2;
    }
    const unsigned long n = std::stoul(argv[1]);
    const std::filesystem::path root = argv[2];
    for (unsigned long i = 0; i < n; ++i) {
        char folder[16], name[32];
        std::snprintf(folder, sizeof folder, "club%02lu", i % 50);
        hx::loggen::Toptions o;
        o.all = i % 2 == 0;
        o.seed = 1000 + i;
        o.style = static_cast<hx::loggen::Tstyle>((i / 2) % 3);
        o.lines = o.all ? 1500 : 200 + (i * 7919) % 1301;
        std::snprintf(name, sizeof name, "op%04lu.%s", i, o.all ? "ALL" : "cbr");
        std::filesystem::create_directories(root / folder);
        const std::filesystem::path path = root / folder / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || !hx::loggen::write_log(o, f) || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
