// Cabrillo QSO lines read by their fields: loggers do not all keep the
// template's columns, so a QSO line whose first five fields, separated by
// blanks or tabs, are "QSO:" (any letter case), a frequency or band
// designator, a mode, a date dddd-dd-dd and a four-digit time is read by those
// fields, as if they stood in the template's columns. Internal to the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hx {

struct Tcabrillo_fields {
    std::string_view qso;   // "QSO:" as written
    std::string_view freq;  // as it goes into columns 6-10: a kHz frequency of
                            // more than five digits replaced by its band's designator
    std::string_view mode, date, time;
    std::size_t after = 0;  // index in the line just past the time
};

// Fills `f` and returns true for a line whose first five fields look as
// above; false, leaving `f` unspecified, for any other line.
bool cabrillo_fields(std::string_view line, Tcabrillo_fields& f);

// Such a line rewritten into the template's columns: frequency right-aligned
// in 6-10, mode (its first two characters) from 12, date in 15-24, time in
// 26-29, the remaining fields from 31 on. False for any other line, leaving
// `out` unspecified.
bool cabrillo_fields_to_columns(std::string_view line, std::string& out);

}  // namespace hx
