// hxbench_gen: writes deterministic synthetic contest logs for the benchmark,
// a Mivo ALL or a Cabrillo log of a given size or number of QSO lines whose
// QSOs run over three chart days, optionally with a very long second line.
// The same arguments always give the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "loggen.h"

namespace {

using hx::loggen::Toptions;
using hx::loggen::Tstyle;

// Printed to standard error, with exit code 2, whenever the arguments don't parse; it is the only
// message for a bad argument.
constexpr const char* kUsage =
    "Usage: hxbench_gen --format all|cabrillo|adif (--bytes N | --lines N) [--seed S]\n"
    "                   [--long-line BYTES] [--columns mixed|template|any] OUT\n"
    "       hxbench_gen --version\n"
    "Writes a synthetic log to OUT: its QSOs start at 21:00 on 2024-06-29 and run\n"
    "in time order (with a little local disorder) over 66 hours, across a month end.\n"
    "--bytes N stops before the file would pass N bytes; --lines N writes N QSO lines.\n"
    "--long-line BYTES makes the second line of the file a QSO line of BYTES bytes.\n"
    "--columns: Cabrillo QSO lines mostly in the template's columns with some in\n"
    "other columns (mixed, the default), all in the template, or as loggers write\n"
    "them today (any): single blanks, or the frequency right-aligned in seven.\n";

// Accepts only a whole decimal number. An empty text or any trailing character leaves end short of
// the terminator, and a value beyond 64 bits sets errno to ERANGE; either way the result is false.
bool parse_number(const char* text, std::uint64_t& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// Each option takes the following argument. An option given last has no value, so it reaches the
// final else and fails. A repeated option keeps its last value, and a second bare argument fails
// because out is already set.
bool parse(int argc, char** argv, Toptions& o) {
    bool format = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--format" && has_value) {
            const std::string_view f = argv[++i];
            if (f != "all" && f != "cabrillo" && f != "adif") return false;
            // Neither flag set means Cabrillo.
            o.all = f == "all";
            o.adif = f == "adif";
            format = true;
        } else if (a == "--columns" && has_value) {
            const std::string_view c = argv[++i];
            if (c == "mixed") o.style = Tstyle::mixed;
            else if (c == "template") o.style = Tstyle::columns;
            else if (c == "any") o.style = Tstyle::any;
            else return false;
        } else if (a == "--bytes" && has_value) {
            if (!parse_number(argv[++i], o.bytes)) return false;
        } else if (a == "--lines" && has_value) {
            if (!parse_number(argv[++i], o.lines)) return false;
        } else if (a == "--seed" && has_value) {
            if (!parse_number(argv[++i], o.seed)) return false;
        } else if (a == "--long-line" && has_value) {
            if (!parse_number(argv[++i], o.long_line)) return false;
        } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
            o.out = a;
        } else {
            return false;
        }
    }
    return format && !o.out.empty() && ((o.bytes > 0) != (o.lines > 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        // Raised whenever the same arguments would give other bytes.
        std::puts("hxbench_gen 2");
        return 0;
    }
    Toptions o;
    if (!parse(argc, argv, o)) {
        // Exit code 2 marks a usage error, 1 a file error.
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The log goes to OUT.part and is renamed to OUT only after a full write, so a failed run
    // leaves no partial OUT.
    const std::string temp = o.out + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        std::perror(temp.c_str());
        return 1;
    }
    const bool ok = hx::loggen::write_log(o, f);
    // fclose is evaluated first, so it runs even when write_log failed; the rename is tried only
    // when both succeeded.
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), o.out.c_str()) != 0) {
        std::perror(o.out.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
