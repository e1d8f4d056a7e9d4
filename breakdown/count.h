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
// one pass over the whole file, on up to `threads` threads (the calling one
// included; 0: one per processor). Each record goes to `consumer` too, when
// there is one, placed on the counter's chart, in log order, on the calling
// thread. Returns the log's day mode. Throws Thx_io_error when a read fails.
Tday_mode count_log(int fd, const std::string& path, Tlog_type type, std::uint64_t size, unsigned threads,
                    Ttally_counter& counter, Trun_audit& audit, Tqso_consumer* consumer);

}  // namespace hx
