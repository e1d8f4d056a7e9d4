// The bands of the charts: one row per band, in report order. Every band
// lookup of the log formats, every row label, name, legend text and
// colour of the program is derived from this table; adding a band is adding
// a row here.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace hx {

struct Tband {
    std::string_view all;         // ALL band field: 3 characters, padded on the right
    std::string_view txt;         // TXT band field: 4 characters, padded on the left
    std::string_view designator;  // Cabrillo band designator ("" for none)
    // Leading digits of a kHz frequency right-aligned in the 5-character
    // Cabrillo field ("" for none). One digit also matches with a leading zero:
    // "1" matches " 1800" and "01800".
    std::string_view khz_lead;
    // A Cabrillo kHz frequency of more than five digits in this range stands
    // for the band's designator (0, 0: none).
    std::int64_t long_khz_low, long_khz_high;
    std::string_view label;   // the report's row label, exactly 3 characters
    std::string_view words;   // the band in words, for legends
    std::string_view colour;  // its colour in pictures, the same in every chart
    std::string_view adif;    // ADIF band name, lower case ("" for none)
};

inline constexpr Tband kBandTable[] = {
    {"1.9", " 1.9", "", "1", 0, 0, "1.9", "1.9 MHz", "#8c564b", "160m"},
    {"3.5", " 3.5", "", "3", 0, 0, "3.5", "3.5 MHz", "#9467bd", "80m"},
    {"7  ", "   7", "", "7", 0, 0, "7  ", "7 MHz", "#1f77b4", "40m"},
    {"14 ", "  14", "", "14", 0, 0, "14 ", "14 MHz", "#2ca02c", "20m"},
    {"21 ", "  21", "", "21", 0, 0, "21 ", "21 MHz", "#ff7f0e", "15m"},
    {"28 ", "  28", "", "28", 0, 0, "28 ", "28 MHz", "#d62728", "10m"},
    {"50 ", "  50", "50", "50", 0, 0, "50 ", "50 MHz", "#e377c2", "6m"},
    {"144", " 144", "144", "", 144000, 148000, "144", "144 MHz", "#17becf", "2m"},
    {"430", " 430", "432", "", 420000, 450000, "430", "430 MHz", "#bcbd22", "70cm"},
    {"120", "1200", "1.2G", "", 1240000, 1300000, "120", "1200 MHz", "#7f7f7f", "23cm"},
};

// The row of every band that is not in the table: always the last row.
inline constexpr std::int32_t kOtherBand = static_cast<std::int32_t>(std::size(kBandTable));
inline constexpr Tband kOtherBandRow = {"", "", "up", "", 0, 0, "up ", "other bands", "#393b79", ""};
// Rows of the charts: the table's bands and the row of other bands.
inline constexpr std::int32_t kBands = kOtherBand + 1;

// The row of a band index; kOtherBandRow for kOtherBand and anything out of range.
constexpr const Tband& band_row(std::int32_t band) {
    return band >= 0 && band < kOtherBand ? kBandTable[band] : kOtherBandRow;
}

// A band's row label without its padding blanks ("7", "120", "up"): its name
// in CSV files and pictures.
constexpr std::string_view band_name(std::int32_t band) {
    std::string_view label = band_row(band).label;
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    return label;
}

}  // namespace hx
