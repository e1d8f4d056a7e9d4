// hxchart's entry point: hands the arguments to run(), with standard output
// as a stream whose write errors run() reports.
#include <iostream>

#include "hxchart.h"
#include "os_files.h"
#include "run_guards.h"

int main(int argc, char** argv) {
    hx::cli::reserve_standard_descriptors();
    // A reader that has gone (SIGPIPE) or a file-size limit (SIGXFSZ) would
    // end the run with the batch's outputs unwritten and no word; ignored,
    // they fail the one write as EPIPE or EFBIG, which the run names, and
    // every other output is still written.
    hx::os::ignore_write_signals();
    hx::cli::Tfd_output out(1);
    return hx::cli::run(std::vector<std::string>(argv + 1, argv + argc), out, std::cerr);
}
