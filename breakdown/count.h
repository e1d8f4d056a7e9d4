// Counting an open log's QSO records into a tally: in one pass, or, for a
// large log on a machine with more than one processor, in two halves read at
// once. Internal to the breakdown engine.
#pragma once

#include <cstdint>
#include <string>

#include "qso_records.h"
#include "tally.h"
#include "u_hx300.h"

namespace hx {

// Counts the QSO records of the log open at `fd` (of `type`, `size` bytes)
// into `counter`, auditing the lines left out in `audit`, with the result of
// one pass over the whole file. Throws Thx_io_error when a read fails.
void count_log(int fd, const std::string& path, Tlog_type type, std::uint64_t size, Ttally_counter& counter,
               Trun_audit& audit);

}  // namespace hx
