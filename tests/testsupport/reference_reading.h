// The plain reference reading: a log counted the straightforward way, one
// whole line at a time with std::getline (an ADIF export: the whole text,
// each value taken by its declared length), with the text-line, Cabrillo field,
// band and counting rules written out directly and the bands compared text
// by text with the band table's rows. The tests and the benchmark hold the
// product's run against it, so that no fast path can drift from the rules
// unnoticed.
#pragma once

#include <cstdint>
#include <string>

#include "u_hx300.h"

namespace hx::test {

struct Treference {
    Tlog_type type = lt_unknown;
    std::int64_t counted = 0;
    Ttally tally{};
    std::int32_t start_hour = 0, days = 0;
    std::string report;  // the report the counts give; empty when nothing was counted
};

// Counts the log at `path` with a time shift; a log that is not ALL,
// Cabrillo or ADIF gives its type and nothing counted. ADIF exports must be
// well formed: no length that runs past its value, none counted in
// characters, every FREQ within an ADIF band.
Treference reference_reading(const std::string& path, std::int32_t shift = 0);

}  // namespace hx::test
