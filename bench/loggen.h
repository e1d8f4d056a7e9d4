// Deterministic synthetic contest logs: a Mivo ALL, a Cabrillo or an ADIF log of a
// given size or number of QSO lines whose QSOs start at 21:00 on 2024-06-29
// and run in time order (with a little local disorder) over 66 hours, across
// a month end. The same options always give the same bytes. Used by the
// benchmark's log generator and by the tests that hold the run against the
// plain reference reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hx::loggen {

// How the QSO lines of a Cabrillo log are laid out: mostly in the template's
// columns with some in other columns (mixed); all in the template (columns);
// as loggers write them today (any): half with single blanks, half with the
// frequency right-aligned in seven characters.
enum class Tstyle { mixed, columns, any };

struct Toptions {
    bool all = true;
    bool adif = false;  // an ADIF export instead (all is then false)
    Tstyle style = Tstyle::mixed;
    std::uint64_t bytes = 0, lines = 0, seed = 1;  // bytes: stop before passing them; lines: QSO lines
    std::uint64_t long_line = 0;                   // bytes of a long second line (0: none)
    std::string out;                               // the file, for the generator program
};

// Writes the log to `f`; false when a write fails.
bool write_log(const Toptions& o, std::FILE* f);

// The log as text, for small logs.
std::string log_text(const Toptions& o);

}  // namespace hx::loggen
