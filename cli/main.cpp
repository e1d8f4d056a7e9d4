// hxchart's entry point: hands the arguments to run(), with standard output
// as a stream whose write errors run() reports.
#include <iostream>

#include "hxchart.h"
#include "run_guards.h"

int main(int argc, char** argv) {
    hx::cli::reserve_standard_descriptors();
    hx::cli::Tfd_output out(1);
    return hx::cli::run(std::vector<std::string>(argv + 1, argv + argc), out, std::cerr);
}
