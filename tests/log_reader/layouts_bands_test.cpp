// Layouts (fixed tables and from a TXT header, however long), field taking,
// QSO lines, band indexes and file names.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstring>

#include "hx_util2.h"
#include "testsupport.h"

namespace {

using hx::Tcolumn;
using hx::Tlayout;

// set_layout fills fixed tables for ALL and Cabrillo logs, each Tcolumn being a start then a
// length.
TEST(Layout, FixedTablesAndUntouchedForOtherTypes) {
    Tlayout all{}, cab{};
    hx::set_layout(hx::lt_all, all);
    hx::set_layout(hx::lt_cabrillo, cab);
    EXPECT_EQ(all, (Tlayout{{67, 3}, {18, 10}, {9, 2}, {12, 2}, {55, 1}, {61, 1}, {1, 10},
                            {72, 4}, {31, 3}, {43, 3}, {12, 5}, {6, 2}, {47, 3}}));
    EXPECT_EQ(cab, (Tlayout{{6, 5}, {56, 10}, {23, 2}, {26, 2}, {-1, 0}, {-1, 0}, {15, 10},
                            {12, 2}, {45, 3}, {70, 3}, {26, 4}, {20, 2}, {74, 6}}));
    // For the type values -1, 0 and 4, set_layout must write nothing, so a layout copied from the
    // ALL table comes back unchanged.
    for (hx::Tlog_type t : {-1, 0, 4}) {
        Tlayout l = all;
        hx::set_layout(t, l);
        EXPECT_EQ(l, all) << t;
    }
}

TEST(Layout, FromHeaderLine) {
    Tlayout l{};
    hx::layout_from_header("mon day time", l);
    EXPECT_EQ(l, (Tlayout{{-1, 4}, {-1, 10}, {6, 2}, {9, 2}, {4, 1}, {-1, 0}, {-1, 0},
                          {1, 3}, {-4, 3}, {-4, 3}, {9, 4}, {2, 2}, {-1, 0}}));
    // Two leading blanks move the day, hour, time and month columns two to the right, while the
    // mode stays at {1, 3}.
    hx::layout_from_header("  mon day time", l);
    EXPECT_EQ(l.col_day, (Tcolumn{8, 2}));
    EXPECT_EQ(l.col_hour, (Tcolumn{11, 2}));
    EXPECT_EQ(l.col_time, (Tcolumn{11, 4}));
    EXPECT_EQ(l.col_month, (Tcolumn{4, 2}));
    EXPECT_EQ(l.col_mode, (Tcolumn{1, 3}));

    // Here "MHz" begins at 0-based 49, so its last letter is at 1-based column 52. The band starts
    // three before that, at 49, and is four wide. Only the first "MHz" counts, and "mhz" does not
    // match.
    std::string h(49, ' ');
    h += "MHz MHz mhz";
    EXPECT_EQ(hx::column_end(h, "MHz"), 52);
    hx::layout_from_header(h, l);
    EXPECT_EQ(l.col_band, (Tcolumn{49, 4}));
    // A word that is not found gives its length minus one: 2 for "MHz" and 7 for "callsign".
    EXPECT_EQ(hx::column_end("x mhz", "MHz"), 2);
    EXPECT_EQ(hx::column_end("", "callsign"), 7);

    // set_layout for a TXT log reads header_line.
    hx::header_line = "mon day time";
    // For TXT, set_layout reads the global header_line, so that is set first.
    Tlayout t{};
    hx::set_layout(hx::lt_txt, t);
    EXPECT_EQ(t.col_day, (Tcolumn{6, 2}));
}

// Detection once cut an identifying line of over 4096 bytes, and the TXT
// layout lost the words at its end.
TEST(Layout, TxtHeaderLongerThan4096BytesPlacesTheBandAtItsEnd) {
    hx::test::Ttemp_dir dir;
    const std::string txt = "mon day time" + std::string(5000, ' ') + "MHz";
    // check_log_type stores the whole identifying line in header_line for set_layout. "MHz"
    // follows 12 + 5000 columns, so the band starts at 5012.
    ASSERT_EQ(hx::check_log_type(dir.write_file("log.txt", txt + "\r\n")), hx::lt_txt);
    hx::Tlayout layout{};
    hx::set_layout(hx::lt_txt, layout);
    EXPECT_EQ(layout.col_band, (Tcolumn{5012, 4}));
}

#ifndef _WIN32  // the POSIX process model
// column_end once wrapped past 32 bits for a header word beyond 2 GB, and the
// TXT layout then subtracted from the wrapped value (signed overflow).
TEST(Layout, HeaderWordBeyondTwoGigabytesStopsAtTheLargestColumn) {
    // The untouched zero pages of this anonymous mapping take no real memory. The last letter of
    // "MHz" lands at 1-based column 2^31 + 2, which is past INT32_MAX.
    const std::size_t size = (std::size_t{1} << 31) + 4096;
    void* area = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    char* bytes = static_cast<char*>(area);
    const std::size_t at = (std::size_t{1} << 31) - 1;  // 1-based column 2^31
    std::memcpy(bytes + at, "MHz", 3);
    const std::string_view header(bytes, size);  // NUL bytes, then "MHz"

    // column_end stops at INT32_MAX, and the band start INT32_MAX - 3 is computed from that.
    EXPECT_EQ(hx::column_end(header, "MHz"), INT32_MAX);
    Tlayout layout{};
    hx::layout_from_header(header, layout);
    EXPECT_EQ(layout.col_band, (Tcolumn{INT32_MAX - 3, 4}));
    EXPECT_EQ(hx::take_field("short line", layout.col_band.start, layout.col_band.length), "");
    ::munmap(area, size);
}

#endif

// Starts are 1-based. A start of 0 or below reads from the first byte. A field is cut at the
// line's end. A start past the end, or a length of 0 or below, gives nothing.
TEST(Layout, TakeField) {
    struct Case {
        int start, length;
        const char* expect;
    } cases[] = {{1, 3, "abc"}, {-4, 3, "abc"}, {0, 2, "ab"}, {5, 10, "ef"},
                 {7, 1, ""},   {-1, 0, ""},    {2, -3, ""},  {3, 2147483647, "cdef"}};
    for (const auto& c : cases)
        EXPECT_EQ(hx::take_field("abcdef", c.start, c.length), c.expect) << c.start << "/" << c.length;
}

// A Cabrillo line counts only when it begins with "QSO:" in any case. Every ALL and TXT line
// counts, even an empty one.
TEST(QsoLine, ByType) {
    struct Case {
        hx::Tlog_type type;
        const char* line;
        bool qso;
    } cases[] = {
        {hx::lt_cabrillo, "QSO: 14000", true}, {hx::lt_cabrillo, "qso: x", true},
        {hx::lt_cabrillo, "QsO:", true},       {hx::lt_cabrillo, " QSO:", false},
        {hx::lt_cabrillo, "QSO 1", false},     {hx::lt_cabrillo, "QSO", false},
        {hx::lt_cabrillo, "X-QSO: 1", false},  {hx::lt_all, "", true},
        {hx::lt_txt, "", true},                {hx::lt_unknown, "QSO:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hx::is_qso_line(c.type, c.line), c.qso) << c.line;
}

// Each field is taken from column 1 with a length two past the line's end, so take_field cuts it
// back. A field that is not matched gives 10.
TEST(Band, IndexByType) {
    struct Case {
        hx::Tlog_type type;
        const char* field;
        int band;
    } cases[] = {
        {hx::lt_all, "1.9", 0},     {hx::lt_all, "7  ", 2},      {hx::lt_all, "7", 10},
        {hx::lt_all, "120", 9},     {hx::lt_all, "   ", 10},     {hx::lt_all, "430", 8},
        {hx::lt_txt, "1200", 9},    {hx::lt_txt, "2400", 10},    {hx::lt_txt, "   7", 2},
        {hx::lt_txt, " 1.9", 0},    {hx::lt_cabrillo, " 1.2G", 9}, {hx::lt_cabrillo, "  432", 8},
        {hx::lt_cabrillo, "  430", 10}, {hx::lt_cabrillo, "   50", 6}, {hx::lt_cabrillo, "50100", 6},
        {hx::lt_cabrillo, " 1830", 0}, {hx::lt_cabrillo, "01830", 0}, {hx::lt_cabrillo, "03510", 1},
        {hx::lt_cabrillo, "07010", 2}, {hx::lt_cabrillo, "14000", 3}, {hx::lt_cabrillo, "21000", 4},
        {hx::lt_cabrillo, "28000", 5}, {hx::lt_cabrillo, "10100", 10}, {hx::lt_cabrillo, "18100", 10},
        {hx::lt_cabrillo, "24900", 10}, {hx::lt_cabrillo, "29000", 10}, {hx::lt_cabrillo, " 2000", 10},
        {hx::lt_cabrillo, "1", 10},   {hx::lt_unknown, "1.9", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(hx::band_index_of(c.type, c.field, 1, static_cast<int>(std::string_view(c.field).size()) + 2),
                  c.band);
    }
    // The field is taken by start and length: an ALL line that ends after the 7.
    EXPECT_EQ(hx::band_index_of(hx::lt_all, std::string(66, ' ') + "7", 67, 3), 10);
    EXPECT_EQ(hx::band_index_of(hx::lt_all, std::string(66, ' ') + "7  x", 67, 3), 2);
}

// Backslash, slash and a drive colon all end the directory part.
TEST(FileName, OfPath) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\logs\\contest.ALL", "contest.ALL"},
        {"C:contest.ALL", "contest.ALL"},
        {"/data/logs/contest.ALL", "contest.ALL"},
        {"contest.ALL", "contest.ALL"},
        {"dir/", ""},
        // 0x95 0x5C is one Shift-JIS character: its "\" byte separates nothing.
        {"C:\\logs\\\x95\x5C" "a.ALL", "\x95\x5C" "a.ALL"},
        // UTF-8 Japanese names keep "/" as a separator.
        {"/tmp/\xE3\x81\x82/\xE3\x83\xAD\xE3\x82\xB0.ALL", "\xE3\x83\xAD\xE3\x82\xB0.ALL"},
    };
    for (const auto& c : cases) EXPECT_EQ(hx::file_name_of(c.path), c.name) << c.path;
}

}  // namespace
