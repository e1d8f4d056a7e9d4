// ADIF logs in the log reader: when a file is one, how its records are read
// by their declared lengths (and where those lengths are wrong), and how BAND
// and FREQ name a chart row.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "adif_reader.h"
#include "hx_util2.h"
#include "testsupport.h"

namespace {

using Tflaw = hx::Tadif_record::Tflaw;

// A file is ADIF when its first tag is a field with a length, either at the start or after a
// header closed by <EOH>; an identifying line of another type before the first '<' keeps that
// type, and a header past 64 KiB is not searched to its end.
TEST(AdifDetection, HeadOfTheFileDecides) {
    const std::string record = "<QSO_DATE:8>20240601<TIME_ON:4>1200<BAND:3>20m<EOR>\n";
    struct Case {
        const char* name;
        std::string content;
        hx::Tlog_type type;
    } cases[] = {
        {"no header: the first byte is a field", record, hx::lt_adif},
        {"header ended by <EOH>", "Exported by a logger\n<ADIF_VER:5>3.1.6\n<EOH>\n" + record, hx::lt_adif},
        {"lower-case <eoh> and tags", "my log\n<eoh>\n<qso_date:8>20240601<eor>\n", hx::lt_adif},
        {"UTF-8 BOM before the header", "\xEF\xBB\xBF# banner\n<EOH>\n" + record, hx::lt_adif},
        {"BOM and no header", "\xEF\xBB\xBF" + record, hx::lt_adif},
        {"blank lines before the first field are no header", "\r\n\r\n" + record, hx::lt_adif},
        {"typed field first", "<CALL:4:S>W1AW<EOR>", hx::lt_adif},
        {"header holding a field", "x <PROGRAMID:3>abc<EOH><CALL:4>W1AW<EOR>", hx::lt_adif},
        {"header without <EOH>", "Exported by a logger\n" + record, hx::lt_unknown},
        {"first tag after the header is <EOR>", "hdr<EOH>\n<EOR>\n" + record, hx::lt_unknown},
        {"first tag is no field", "<html><body>x</body></html>\n", hx::lt_unknown},
        {"a field without a length", "<CALL>W1AW<EOR>", hx::lt_unknown},
        // An identifying line before the first "<" keeps its type.
        {"Cabrillo log quoting a field", "\nSTART-OF-LOG: 3.0\nSOAPBOX: <EOH><CALL:4>W1AW\n", hx::lt_cabrillo},
        {"ALL log", "Mivo for Windows \r\n<EOH><CALL:4>W1AW\r\n", hx::lt_all},
        {"TXT listing after an ADIF-like header", "x\n  mon day time\n<EOH><CALL:4>W1AW<EOR>", hx::lt_txt},
        {"header longer than 64 KiB", std::string(70000, 'h') + "<EOH>" + record, hx::lt_unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same name, log.adi, in a fresh folder, so only the content decides
        // the type.
        hx::test::Ttemp_dir dir;
        EXPECT_EQ(hx::check_log_type(dir.write_file("log.adi", c.content)), c.type);
    }
    EXPECT_EQ(hx::log_type_name(hx::lt_adif), "ADIF");
}

// What the reader gives for one record, in a form a table can hold.
struct Tgot {
    // "-" keeps an absent field apart from a present empty one, which stays "".
    std::string date, time, band, freq;  // "-" for an absent field
    Tflaw flaw = Tflaw::none;
    std::uint64_t line = 1;
    // The defaulted == lets EXPECT_EQ compare whole vectors; the operator<< below prints a
    // mismatch with the flaw as its number.
    friend bool operator==(const Tgot&, const Tgot&) = default;
};

std::ostream& operator<<(std::ostream& os, const Tgot& g) {
    return os << '{' << g.date << ' ' << g.time << ' ' << g.band << ' ' << g.freq << " flaw "
              << static_cast<int>(g.flaw) << " line " << g.line << '}';
}

// cuts, when given, receives the reader's count of values it cut short; the reader sits in its own
// block so it is destroyed before its descriptor is closed.
std::vector<Tgot> read_all(const std::string& content, std::uint64_t* cuts = nullptr) {
    hx::test::Ttemp_dir dir;
    const std::string path = dir.write_file("log.adi", content);
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<Tgot> got;
    {
        hx::Tadif_reader reader(fd, path);
        hx::Tadif_record r;
        auto text = [&](int f) { return r.field[f].present ? std::string(r.field[f].text()) : std::string("-"); };
        // next fills r again for each record until it returns false; each record keeps its four
        // fields, its flaw and the line of its first tag.
        while (reader.next(r))
            got.push_back({text(hx::af_qso_date), text(hx::af_time_on), text(hx::af_band), text(hx::af_freq), r.flaw,
                           r.line});
        if (cuts != nullptr) *cuts = reader.cuts();
    }
    ::close(fd);
    return got;
}

TEST(AdifReader, ValuesAreTakenByTheirLengths) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Tgot> want;
        std::uint64_t cuts = 0;
    } cases[] = {
        {"names, EOH and EOR in any case; text between tags ignored",
         "log <eoh>\n<Qso_Date:8>20240601 // a note\n==== <time_on:4:t>1200<band:3>20M <EoR>\n",
         {{"20240601", "1200", "20M", "-", Tflaw::none, 2}}},
        {"a value holding < and >", "<COMMENT:22>power > 10 W & < 100 W<BAND:3>40m<EOR>", {{"-", "-", "40m", "-"}}},
        {"a value quoting a field is no field",
         "<COMMENT:24>worked <BAND:3>20m first<BAND:3>15m<EOR>", {{"-", "-", "15m", "-"}}},
        {"CR LF inside a value is counted", "<NOTES:10>line\r\nline<BAND:3>10m<EOR>", {{"-", "-", "10m", "-"}}},
        {"empty value", "<BAND:0><FREQ:4>7.01<EOR>", {{"-", "-", "", "7.01"}}},
        {"the first of a repeated field counts", "<BAND:3>20m<BAND:3>40m<EOR>", {{"-", "-", "20m", "-"}}},
        {"user and application fields read past, whatever their length",
         "<APP_X_JSON:700>" + std::string(700, '{') + "<USERDEF1:3>a<b<BAND:2>6m<EOR>", {{"-", "-", "6m", "-"}}},
        {"a value longer than the reader's buffer", "<APP_X_BLOB:300000>" + std::string(300000, '<') + "<BAND:2>2m<EOR>",
         {{"-", "-", "2m", "-"}}},
        {"a name with a blank is no field; other bytes may name one",
         "<X Y:1>\n\n<NOTÉ-1:2>xy<BAND:3>40m<EOR>", {{"-", "-", "40m", "-", Tflaw::none, 3}}},
        {"a header that began with <",
         "<ADIF_VER:5>3.1.6<PROGRAMID:1>x<EOH>\n<BAND:3>80m<EOR>", {{"-", "-", "80m", "-", Tflaw::none, 2}}},
        {"line of each record's first tag", "h<EOH>\n\n<BAND:3>20m\n<EOR>\n<BAND:3>40m<EOR>\r\n// x\n<BAND:2>6m<EOR>",
         {{"-", "-", "20m", "-", Tflaw::none, 3}, {"-", "-", "40m", "-", Tflaw::none, 5},
          {"-", "-", "6m", "-", Tflaw::none, 7}}},
        // Lengths that run past the value.
        {"line ends converted after writing: cut at the next field",
         "<NOTES:15>one\ntwo\nthree<QSO_DATE:8>20240601<EOR>", {{"20240601", "-", "-", "-"}}, 1},
        {"cut at <EOR>", "<BAND:3>20m<NOTES:10>a\nb\nc\nd\n<EOR><BAND:2>6m<EOR>",
         {{"-", "-", "20m", "-"}, {"-", "-", "6m", "-", Tflaw::none, 5}}, 1},
        {"an overrun that line ends do not explain is kept",
         "<NOTES:13>one\ntwo<BAND:3>20m<BAND:3>40m<EOR>", {{"-", "-", "40m", "-"}}},
        {"character-counted UTF-8: no half sequence", "<BAND:2>東京<FREQ:3>7.0<EOR>", {{"-", "-", "東京", "7.0"}}},
        {"byte-counted UTF-8", "<NAME:9>Montréal<BAND:3>20m<EOR>", {{"-", "-", "20m", "-"}}},
        // Records that cannot be read whole: flagged, and the reading goes on.
        {"absurd length", "<CALL:99999999999999999999>x<BAND:3>20m<EOR><BAND:3>40m<EOR>",
         {{"-", "-", "20m", "-", Tflaw::unreadable}, {"-", "-", "40m", "-"}}},
        {"a tag that does not close", "<CALL:4 W1AW<BAND:3>20m<EOR><BAND:3>40m<EOR>",
         {{"-", "-", "20m", "-", Tflaw::unreadable}, {"-", "-", "40m", "-"}}},
        {"a length past the end of the file", "<BAND:3>20m<EOR><BAND:3>40m<NOTES:50>short",
         {{"-", "-", "20m", "-"}, {"-", "-", "40m", "-", Tflaw::truncated}}},
        {"the file ends inside a tag", "<BAND:3>20m<EOR><BAND:3", {{"-", "-", "20m", "-"}, {"-", "-", "-", "-", Tflaw::truncated}}},
        {"the file ends before <EOR>", "<BAND:3>20m<EOR><BAND:3>40m\n", {{"-", "-", "20m", "-"}, {"-", "-", "40m", "-", Tflaw::truncated}}},
        {"only text after the last record", "<BAND:3>20m<EOR>\n<<< end >>>\n", {{"-", "-", "20m", "-"}}},
    };
    // Each case is read alone first, and its cut count checked with it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t cuts = 0;
        EXPECT_EQ(read_all(c.content, &cuts), c.want);
        EXPECT_EQ(cuts, c.cuts);
        // The reader takes short common fields another way when a few hundred
        // bytes follow them: the same case with more records after it reads
        // the same, unless it is about the end of the data.
        if (!c.want.empty() && c.want.back().flaw == Tflaw::truncated) continue;
        SCOPED_TRACE("followed by more records");
        std::string content = c.content;
        std::vector<Tgot> want = c.want;
        // The line the content ends on: newlines plus one, e.g. 1 for content with none; each
        // added record starts with '\n', so its first tag is on the next line.
        std::uint64_t line = 1 + static_cast<std::uint64_t>(std::count(content.begin(), content.end(), '\n'));
        // Three kinds of record, eight of each: 24 records, hundreds of bytes after the original
        // case.
        for (const char* more : {"\n<band:3>20m<EOR>", "\n<Station_Callsign:6>JA9XXZ<qso_date:8>20240601<eor>",
                                 "\n<CALL:4>W1AW<NOTES:16>0123456789abcdef<FREQ:6>14.025<EOR>"})
            for (int k = 0; k < 8; ++k) {
                content += more;
                ++line;
                // A date record gives only the date, a FREQ record only the frequency, any other
                // the band 20m.
                const bool date = std::string_view(more).find("qso_date") != std::string_view::npos;
                const bool freq = std::string_view(more).find("FREQ") != std::string_view::npos;
                want.push_back({date ? "20240601" : "-", "-", date || freq ? "-" : "20m", freq ? "14.025" : "-",
                                Tflaw::none, line});
            }
        EXPECT_EQ(read_all(content, &cuts), want);
        // The added records carry correct lengths, so the cut count stays the case's own.
        EXPECT_EQ(cuts, c.cuts);
    }
}

// Band names match whatever their case; the ten charted bands give rows 0 to 9, other band names
// give kOtherBand, and text that is no band name, such as "20", "20 m" or a trailing blank, gives
// -1.
TEST(AdifBands, BandAndFrequencyNameAChartRow) {
    struct Case {
        std::string_view band;
        std::int32_t row;
    } bands[] = {
        {"160m", 0}, {"80M", 1}, {"40m", 2}, {"20m", 3}, {"20M", 3}, {"15m", 4}, {"10m", 5}, {"6m", 6}, {"2m", 7},
        {"70CM", 8}, {"23cm", 9}, {"60m", hx::kOtherBand}, {"30m", hx::kOtherBand}, {"17m", hx::kOtherBand},
        {"12m", hx::kOtherBand}, {"4m", hx::kOtherBand}, {"13cm", hx::kOtherBand}, {"2mm", hx::kOtherBand},
        {"SubMM", hx::kOtherBand}, {"20", -1}, {"20 m", -1}, {"", -1}, {"2190m ", -1},
    };
    for (const auto& c : bands) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(hx::adif_band_row(c.band), c.row);
    }
    struct Freq {
        std::string_view freq;
        std::int32_t row;
    } freqs[] = {
        {"1.8", 0},  {"3.525", 1}, {"7", 2}, {"14.350", 3}, {"21.0", 4}, {"29.7", 5}, {"54", 6}, {"144.3", 7},
        {"432.1", 8}, {"1296.2", 9}, {"54.000001", hx::kOtherBand}, {"0.1365", hx::kOtherBand},
        {"10368.1", hx::kOtherBand}, {"7500000", hx::kOtherBand},
        {"7,0451", -1}, {"1.4e1", -1}, {"-14.0", -1}, {"14.5", -1}, {"14025000", -1}, {".", -1}, {"", -1},
        {"1.2.3", -1},
    };
    // Frequencies are read as decimal MHz: those of a charted band give its row, others
    // kOtherBand, while a comma, an exponent, a sign, a lone dot, a second dot and some plain
    // numbers in the table give -1.
    for (const auto& c : freqs) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(hx::adif_freq_row(c.freq), c.row);
    }
}

}  // namespace
