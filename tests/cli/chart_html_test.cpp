// hxchart --html: the page passes an HTML checker, holds what the report
// holds, is self-contained, shows any file name as text, and renders in
// headless Chromium with its tables and pictures visible.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "hxchart.h"
#include "cli_run.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

using hx::test::Ttemp_dir;
using hx::test::same_bytes;

// Runs `tidy -errors -quiet` on the file: empty when it finds nothing,
// else its findings (or why it could not run).
std::string tidy_findings(const Ttemp_dir& dir, const std::string& page) {
    // A copy under a plain name keeps the shell out of the page's own name.
    const std::string copy = dir.write_file("checked.html", hx::test::read_file(page));
    // Each call overwrites checked.html and tidy.txt, so only the latest findings are read.
    const std::string report = dir.file("tidy.txt");
    const std::string cmd = "tidy -errors -quiet '" + copy + "' >'" + report + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string text = hx::test::read_file(report);
    // The result is empty only when tidy exits 0 and prints nothing; any warning makes it exit
    // nonzero.
    return status == 0 && text.empty() ? "" : "status " + std::to_string(status) + ": " + text;
}

// Each search restarts one byte past the last hit, so overlapping matches are counted too.
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The Cabrillo log is passed both as the comparison log and as a log of its own, so it gets its
// own page.
TEST(HxchartHtml, PagesPassTheCheckerAndHoldTheChart) {
    if (::access("/usr/bin/tidy", X_OK) != 0) GTEST_SKIP() << "/usr/bin/tidy is not installed";
    Ttemp_dir dir;
    const std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string cbr = dir.write_file("j.cbr", example("contest.cbr"));
    const std::string three = dir.write_file("three.ALL", hx::test::read_file(HX_TEST_DATA "/three_days.ALL"));
    Tresult r = hxchart({"--html", "--compare", cbr, all, cbr, three});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(all + ": page " + dir.file("contest.html") + "\n"), std::string::npos);

    struct Case {
        const char* name;
        std::string page;
        std::size_t days;
        bool marks;
    } cases[] = {
        {"ALL log", dir.file("contest.html"), 1, true},
        {"Cabrillo log: no table of marks", dir.file("j.html"), 2, false},
        {"three chart days", dir.file("three.html"), 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tidy_findings(dir, c.page), "");
        const std::string html = hx::test::read_file(c.page);
        EXPECT_EQ(count(html, "<table class=\"chart qso\">"), c.days);
        EXPECT_EQ(count(html, "<table class=\"chart mark\">"), c.marks ? c.days : 0);
        // A page of one chart day still holds two comparison tables; otherwise there is one per
        // chart day.
        EXPECT_EQ(count(html, "<table class=\"chart compare\">"), c.days < 2 ? 2 : c.days);
        // Every page has exactly three inline svg elements, and none of them carries an XML
        // declaration.
        EXPECT_EQ(count(html, "<svg "), 3u) << "chart, off-time strips, comparison";
        EXPECT_EQ(html.find("<?xml"), std::string::npos);
        // Self-contained: nothing is fetched, nothing runs.
        for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<iframe"})
            EXPECT_EQ(html.find(outside), std::string::npos) << outside;
        EXPECT_NE(html.find("@media print"), std::string::npos);
    }
    // The cells of the worked example's QSO section, its sums and running totals.
    const std::string html = hx::test::read_file(dir.file("contest.html"));
    // These are the worked example's numbers: 3.5 MHz at hour 21 has 12 QSOs, the hour sums 37 and
    // 26 match the SVG's values, and the running totals span three columns.
    EXPECT_NE(html.find(">3.5</th><td>12</td><td>8</td><td>5</td><td>1</td>"), std::string::npos);
    EXPECT_NE(html.find("<tr class=\"sum\"><th scope=\"row\" class=\"band\">SUM</th><td>37</td><td>26</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td colspan=\"3\">77</td><td colspan=\"3\">80</td><td colspan=\"3\">93</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<h2 id=\"comparison\">Compared with j.cbr</h2>"), std::string::npos);
}

// The numbers of a page's cells, in order: what a table says whatever its words.
std::vector<std::string> cell_numbers(const std::string& html) {
    std::vector<std::string> cells;
    for (std::size_t at = html.find("<td"); at != std::string::npos; at = html.find("<td", at + 1)) {
        // The text starts after the first '>', so a td carrying attributes is read the same way as
        // a bare one.
        const std::size_t open = html.find('>', at) + 1;
        const std::string text = html.substr(open, html.find("</td>", open) - open);
        if (!text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos) cells.push_back(text);
    }
    return cells;
}

TEST(HxchartHtml, EnglishPageIsTheGoldenOne) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
    ASSERT_EQ(hxchart({"--html", "--lang", "en", log}).status, 0);
    std::string html = dir.read_file("contest.html");
    // Every copy of the temporary folder's path is replaced by DIR, which keeps the golden file
    // independent of where the test runs.
    for (std::size_t at; (at = html.find(dir.path())) != std::string::npos;) html.replace(at, dir.path().size(), "DIR");
    EXPECT_TRUE(same_bytes(hx::test::read_file(HX_TEST_DATA "/contest_page.html"), html));
}

// Each language gets its own log, so the two pages do not overwrite each other.
TEST(HxchartHtml, JapanesePagePassesTheCheckerAndHoldsTheSameNumbers) {
    if (::access("/usr/bin/tidy", X_OK) != 0) GTEST_SKIP() << "/usr/bin/tidy is not installed";
    Ttemp_dir dir;
    const std::string cbr = dir.write_file("j.cbr", example("contest.cbr"));
    std::string pages[2];
    for (const char* lang : {"en", "ja"}) {
        SCOPED_TRACE(lang);
        const std::string log = dir.write_file(std::string(lang) + ".ALL", example("contest.ALL"));
        ASSERT_EQ(hxchart({"--html", "--lang", lang, "--compare", cbr, log}).status, 0);
        // lang[0] == 'j' is 1 only for "ja", so the English page lands in slot 0 and the Japanese
        // one in slot 1.
        pages[lang[0] == 'j'] = dir.read_file(std::string(lang) + ".html");
    }
    const std::string& ja = pages[1];
    EXPECT_EQ(tidy_findings(dir, dir.file("ja.html")), "");
    EXPECT_NE(ja.find("<html lang=\"ja\">"), std::string::npos);
    for (const char* words : {"<h2 id=\"chart\">タイムチャート</h2>", "<h3>第1日</h3>", "<h2 id=\"rates\">最高レート</h2>",
                              "<h2 id=\"off-times\">休止時間</h2>", "<h2 id=\"comparison\">j.cbr との比較</h2>",
                              "<td>最高60分</td><td>全バンド</td>", "計 4時間34分"})
        EXPECT_NE(ja.find(words), std::string::npos) << words;
    // None of the English labels may leak into the Japanese page.
    for (const char* english : {"Time chart", "Best rates", "chart day", "running difference", ">all<", " min"})
        EXPECT_EQ(ja.find(english), std::string::npos) << english;
    EXPECT_EQ(cell_numbers(ja), cell_numbers(pages[0]));
}

// The precedence is --lang, then LC_ALL, then LC_MESSAGES, then LANG. An empty LC_ALL counts as
// unset, and any ja_JP locale, whatever its encoding, selects Japanese.
TEST(HxchartHtml, LanguageFollowsTheOptionThenTheLocale) {
    struct Tcase {
        const char* name;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        std::vector<std::string> options;
        const char* html_lang;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, {}, "en"},
        {"LANG Japanese", nullptr, nullptr, "ja_JP.UTF-8", {}, "ja"},
        {"LC_MESSAGES before LANG", nullptr, "C", "ja_JP.UTF-8", {}, "en"},
        {"LC_ALL before both", "ja_JP.eucJP", "en_US.UTF-8", "C", {}, "ja"},
        {"an empty LC_ALL is not set", "", nullptr, "ja", {}, "ja"},
        {"--lang en over a Japanese locale", "ja_JP.UTF-8", nullptr, nullptr, {"--lang", "en"}, "en"},
        {"--lang=ja over C", "C", nullptr, nullptr, {"--lang=ja"}, "ja"},
    };
    // A null value unsets the variable, so each case starts from exactly the variables it names.
    const auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        set("LC_ALL", c.lc_all);
        set("LC_MESSAGES", c.lc_messages);
        set("LANG", c.lang);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--html", log});
        const Tresult r = hxchart(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(dir.read_file("contest.html").find(std::string("<html lang=\"") + c.html_lang + "\">"), std::string::npos);
    }
    set("LC_MESSAGES", nullptr);
    set("LANG", nullptr);
    set("LC_ALL", "C");  // the tests' pinned locale
    // Once the environment is restored, an unsupported --lang value makes the run exit with status
    // 2 and an error message.
    const Tresult bad = hxchart({"--lang", "fr", "--html", log});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "hxchart: --lang needs ja or en\n");
}

// The file name must show up escaped in both h1 and title. An "&amp;" in the name is escaped again
// to "&amp;amp;", and raw <b> must never appear.
TEST(HxchartHtml, AnyFileNameShowsAsText) {
    if (::access("/usr/bin/tidy", X_OK) != 0) GTEST_SKIP() << "/usr/bin/tidy is not installed";
    Ttemp_dir dir;
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string file, shown;
    } cases[] = {
        {"markup", "<b>a&amp;<i>.ALL", "&lt;b&gt;a&amp;amp;&lt;i&gt;.ALL"},
        {"quotes", "it's \"x\".ALL", "it&apos;s &quot;x&quot;.ALL"},
        {"Shift-JIS bytes", "\x91\xE5\x89\xEF.ALL", fffd + fffd + fffd + fffd + ".ALL"},
        {"UTF-8 Japanese", "大会.ALL", "大会.ALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = dir.write_file(c.file, example("contest.ALL"));
        ASSERT_EQ(hxchart({"--html", log}).status, 0);
        const std::string page = hx::base_name(log) + ".html";
        const std::string html = hx::test::read_file(page);
        EXPECT_NE(html.find("<h1>" + c.shown + "</h1>"), std::string::npos);
        EXPECT_NE(html.find("<title>" + c.shown + " \xE2\x80\x94 time chart</title>"), std::string::npos);
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        EXPECT_EQ(tidy_findings(dir, page), "");
    }
}

// ---------------------------------------------------------------------------
// The page in headless Chromium, its PNG decoded to pixels.

struct Timage {
    // Pixels are stored row-major at three bytes each, so at(x, y) starts at (y·w + x)·3.
    std::uint32_t w = 0, h = 0;
    std::vector<unsigned char> rgb;  // w * h * 3
    const unsigned char* at(std::uint32_t x, std::uint32_t y) const { return &rgb[(std::size_t(y) * w + x) * 3]; }
};

std::uint32_t be32(const std::string& s, std::size_t i) {
    return (std::uint32_t(static_cast<unsigned char>(s[i])) << 24) | (std::uint32_t(static_cast<unsigned char>(s[i + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(s[i + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(s[i + 3]));
}

// An 8-bit RGB or RGBA, non-interlaced PNG as RGB pixels; false for anything else.
bool decode_png(const std::string& png, Timage& img) {
    // 33 bytes are the 8-byte signature plus a complete IHDR chunk: length, type, 13 data bytes
    // and a CRC.
    if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string idat;
    int channels = 0;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, which is why the
    // cursor moves on by 12 + len.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t len = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        // A chunk whose length runs past the end of the file rejects the whole image.
        if (at + 12 + len > png.size()) return false;
        if (type == "IHDR") {
            img.w = be32(png, at + 8), img.h = be32(png, at + 12);
            // Inside IHDR, bit depth, colour type and interlace sit at data offsets 8, 9 and 12.
            // Colour type 2 is RGB and 6 is RGBA.
            const int depth = png[at + 16], colour = png[at + 17], interlace = png[at + 20];
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return false;
            channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            // The IDAT chunks are joined into one zlib stream and inflated all at once.
            idat += png.substr(at + 8, len);
        }
        at += 12 + len;
    }
    if (channels == 0) return false;
    const std::size_t stride = std::size_t(img.w) * channels;
    // Each scanline is preceded by one filter byte, so the inflated size must be exactly (stride +
    // 1) × height.
    std::vector<unsigned char> raw((stride + 1) * img.h);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size())
        return false;
    // prev starts as zeros, the row above the first scanline.
    std::vector<unsigned char> prev(stride, 0), cur(stride);
    img.rgb.resize(std::size_t(img.w) * img.h * 3);
    for (std::uint32_t y = 0; y < img.h; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the byte one pixel to the left, b the byte above and c the byte above-left;
            // bytes left of the first pixel count as 0.
            const int a = i >= std::size_t(channels) ? cur[i - channels] : 0, b = prev[i],
                      c = i >= std::size_t(channels) ? prev[i - channels] : 0;
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // For example, a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c is chosen.
            const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            // Filter types 0–4 are none, sub, up, average and Paeth.
            const int pred = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth;
            if (filter > 4) return false;
            // The cast wraps the sum modulo 256, which is how PNG filters are undone.
            cur[i] = static_cast<unsigned char>(in[i] + pred);
        }
        for (std::uint32_t x = 0; x < img.w; ++x)
            for (int k = 0; k < 3; ++k) img.rgb[(std::size_t(y) * img.w + x) * 3 + k] = cur[x * channels + k];
        // After the swap, the row just decoded becomes the row above for the next scanline.
        prev.swap(cur);
    }
    return true;
}

// Rows (y) that hold 20 pixels side by side within 6 of the colour #rrggbb:
// a filled shape, not the edge of a glyph.
std::vector<std::uint32_t> rows_with(const Timage& img, unsigned rgb) {
    std::vector<std::uint32_t> rows;
    // Splits the colour into its channels: 0x9467bd gives 148, 103, 189.
    const int want[3] = {int(rgb >> 16), int((rgb >> 8) & 255), int(rgb & 255)};
    for (std::uint32_t y = 0; y < img.h; ++y) {
        int run = 0;
        // A row stops being scanned as soon as 20 matching pixels in a row are found.
        for (std::uint32_t x = 0; x < img.w && run < 20; ++x) {
            const unsigned char* p = img.at(x, y);
            const bool near = std::abs(p[0] - want[0]) <= 6 && std::abs(p[1] - want[1]) <= 6 && std::abs(p[2] - want[2]) <= 6;
            run = near ? run + 1 : 0;
        }
        if (run >= 20) rows.push_back(y);
    }
    return rows;
}

// Renders the English and Japanese pages in turn, each from its own folder and browser profile.
// The screenshot must match the window size, and its coloured rows must come in order from top to
// bottom.
TEST(HxchartHtml, RendersInHeadlessChromium) {
    const char* chromium = "/usr/bin/chromium";
    if (::access(chromium, X_OK) != 0) GTEST_SKIP() << chromium << " is not installed";
    for (const char* lang : {"en", "ja"}) {
        SCOPED_TRACE(lang);
        Ttemp_dir dir;
        const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
        const std::string other = dir.write_file("contest.cbr", example("contest.cbr"));
        ASSERT_EQ(hxchart({"--html", "--lang", lang, "--compare", other, log}).status, 0);
        ::mkdir(dir.file("profile").c_str(), 0700);
        const std::string png = dir.file("contest.png");
        const std::string cmd = std::string("timeout 120 ") + chromium +
                                " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --hide-scrollbars --user-data-dir='" + dir.file("profile") + "' --screenshot='" + png +
                                "' --window-size=1050,3000 'file://" + dir.file("contest.html") + "' >'" +
                                dir.file("chromium.log") + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << hx::test::read_file(dir.file("chromium.log"));
        Timage img;
        ASSERT_TRUE(decode_png(hx::test::read_file(png), img));
        EXPECT_EQ(img.w, 1050u);
        EXPECT_EQ(img.h, 3000u);
        // The chart tables: header cells in their grey; then the picture below
        // them: 3.5 MHz bars in their purple over many rows; then the off-time
        // strip's grey.
        const auto header_rows = rows_with(img, 0xf2f2f2);
        const auto purple_rows = rows_with(img, 0x9467bd);
        const auto off_rows = rows_with(img, 0x8c8c8c);
        ASSERT_FALSE(header_rows.empty()) << "no table";
        ASSERT_GT(purple_rows.size(), 60u) << "no bars";
        ASSERT_FALSE(off_rows.empty()) << "no off-times";
        // Table header rows appear above the end of the purple bars, and those bars end above the
        // first off-time strip.
        EXPECT_LT(header_rows.front(), purple_rows.back());
        EXPECT_LT(purple_rows.back(), off_rows.front());
        // The comparison's paired bars: the log's blue and the other log's orange.
        EXPECT_FALSE(rows_with(img, 0x1f77b4).empty());
        EXPECT_FALSE(rows_with(img, 0xff7f0e).empty());
    }
}

}  // namespace
