// hxbench_ref: the benchmark's reference count. It counts a log by the plain
// reference reading of the test support and writes the report those counts
// give; the benchmark compares it with hxchart's report byte for byte.
#include <fstream>
#include <iostream>
#include <string>

#include "reference_reading.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "Usage: hxbench_ref LOG REPORT [SHIFT]\n"
                     "Counts LOG by plain line-by-line reading, writes its report to REPORT\n"
                     "and prints the number of QSOs counted.\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::int32_t shift = argc == 4 ? std::stoi(argv[3]) : 0;
    const hx::test::Treference r = hx::test::reference_reading(path, shift);
    if (!hx::is_counted_type(r.type)) {
        std::cerr << path << ": not an ALL, Cabrillo or ADIF log\n";
        return 1;
    }
    if (r.counted == 0) {
        std::cout << "0 QSOs\n";
        return 0;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << r.report;
    if (!out.flush()) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    std::cout << r.counted << " QSOs\n";
    return 0;
}
