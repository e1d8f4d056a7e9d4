// Column layouts: the fixed tables of ALL and Cabrillo QSO lines and the
// layout of a TXT listing computed from its header line.
#include <cstdint>

#include "layouts.h"

namespace hx {

void set_layout(Tlog_type type, Tlayout& layout) {
    if (type == lt_all) {
        layout = kAllLayout;
    } else if (type == lt_cabrillo) {
        layout = kCabrilloLayout;
    } else if (type == lt_txt) {
        layout_from_header(header_line, layout);
    }
}

std::int32_t column_end(std::string_view line, std::string_view name) {
    // P is 0 for a name that does not occur, so a missing name gives its length - 1.
    std::size_t found = line.find(name);
    std::int64_t p = found == std::string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
    const std::int64_t end = p + static_cast<std::int64_t>(name.size()) - 1;
    // A column beyond 32 bits (a header line over 2 GB) saturates: its field then
    // lies past every line and reads as empty, and callers may subtract from it.
    return static_cast<std::int32_t>(end < INT32_MAX ? end : INT32_MAX);
}

void layout_from_header(std::string_view header, Tlayout& layout) {
    auto at = [&](std::string_view word, std::int32_t minus, std::int32_t length) {
        return Tcolumn{column_end(header, word) - minus, length};
    };
    layout.col_band = at("MHz", 3, 4);
    layout.col_call = at("callsign", 8, 10);
    layout.col_day = at("day", 1, 2);
    layout.col_hour = at("time", 3, 2);
    layout.col_mult1 = at("multi", 0, 1);
    layout.col_mult2 = Tcolumn{-1, 0};
    layout.col_date = Tcolumn{-1, 0};
    layout.col_mode = at("mode", 2, 3);
    layout.col_sent = at("sent", 7, 3);
    layout.col_rcvd = at("rcvd", 7, 3);
    layout.col_time = at("time", 3, 4);
    layout.col_month = at("mon", 1, 2);
    layout.col_rcvd_exch = Tcolumn{-1, 0};
}

}  // namespace hx
