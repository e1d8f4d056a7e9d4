// Log format detection without module state, for the run: the type and the
// identifying line. Internal to the core; check_log_type is its public face.
#pragma once

#include <string>

#include "hx_util2.h"

namespace hx {

struct Tdetection {
    Tlog_type type = lt_unknown;
    std::string header;  // the identifying line as read, line end excluded
    std::string open_error;  // why the file could not be opened; empty when it was
    bool empty = false;      // the file holds no byte
};

// The type of the file at `path` and its identifying line; lt_unknown when it
// has none or cannot be opened (then with the reason). Throws Thx_io_error
// when a read fails.
Tdetection detect_log(const std::string& path);
// The same for the log open at `fd` (from open_log), which stays open: its
// reading by file offset leaves the descriptor ready for the count.
Tdetection detect_open_log(int fd, const std::string& path);

}  // namespace hx
