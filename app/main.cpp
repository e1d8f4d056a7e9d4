// hxwin: the desktop window of HX.
#include <cstdio>
#include <iostream>

#include "hxwin_start.h"
#include "u_main.h"

int main(int argc, char** argv) {
    // Drops the program name in argv[0]; with argc zero the vector is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A status means a start option was answered on standard output and no window opens; a nonzero
    // status is a failed write.
    if (const auto status = hx::answer_start_option(args, std::cout)) {
        if (*status != 0) std::fputs("hxwin: standard output: write failed\n", stderr);
        return *status;
    }
    return hx::hxwin_main(argc, argv);
}
