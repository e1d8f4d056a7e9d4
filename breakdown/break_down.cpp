// The window's run: break_down over the module variables, made from run_log's
// typed result, with the return codes and errors the window expects.
#include <limits>

#include "u_hx300.h"

namespace hx {

Ttally tally;
std::string log_base;
Tlog_type log_type = lt_unknown;
Tlayout layout;
Treport_file report_file;
std::int32_t qso_count = 0;
std::int32_t day_index = 0;
std::int32_t start_day = 0;
std::int32_t start_hour = 0;
std::int64_t start_abs_hour = 0;
Trun_audit run_audit;
Trun_result run_result;
void (*after_detection)() = nullptr;

// Cuts the last four characters, but never into or before the final slash: "/logs/a.log" gives
// "/logs/a", while "/x/ab" (keep 1, slash at 2) gives "/x/".
std::string base_name(std::string_view path) {
    std::size_t keep = path.size() > 4 ? path.size() - 4 : 0;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && keep < slash + 1) keep = slash + 1;
    return std::string(path.substr(0, keep));
}

// Copies run_log's result into the module variables before any error is judged, so they describe
// this run even when it throws or returns -1.
std::int32_t break_down(const std::string& path, std::int32_t& log_type_out, std::int32_t time_shift,
                        Tqso_consumer* consumer) {
    Trun_options options;
    options.time_shift = time_shift;
    options.consumer = consumer;
    Trun_result r = run_log(path, options);
    run_result = r;
    log_base = base_name(path);
    log_type = r.type;
    // With an unknown type header_line keeps its earlier value.
    if (r.type != lt_unknown) header_line = r.header;
    set_layout(log_type, layout);
    tally = r.tally;
    run_audit = r.audit;
    day_index = r.days;
    start_day = r.start_day;
    start_hour = r.start_hour;
    start_abs_hour = r.start_abs_hour;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // qso_count holds the record count plus one, clamped: 41 records give 42, so the final return
    // gives 41; a count past INT32_MAX - 1 returns INT32_MAX - 1.
    qso_count = static_cast<std::int32_t>(r.qsos + 1 < kMax ? r.qsos + 1 : kMax);
    if (!r.report_path.empty()) out_path = r.report_path;
    report_file.clear();
    report_file.write(r.report);
    // For a type that is not counted the caller gets -1 and the result 0; only a read error is
    // thrown here.
    if (!is_counted_type(r.type)) {
        log_type_out = -1;
        // A read error during detection surfaces like any read error.
        if (r.error && r.error->step == Trun_error::Tstep::read_log) throw Thx_io_error("read", path, r.error->reason);
        return 0;
    }
    log_type_out = r.type;
    if (r.error) {
        switch (r.error->step) {
            // A log that cannot be opened or a report that cannot be created is reported as -1,
            // not thrown.
            case Trun_error::Tstep::open_log:
            case Trun_error::Tstep::create_report: return -1;
            case Trun_error::Tstep::read_log: throw Thx_io_error("read", r.error->path, r.error->reason);
            case Trun_error::Tstep::write_report: throw Thx_io_error("write", r.error->path, r.error->reason);
        }
    }
    return r.qsos == 0 ? 0 : qso_count - 1;
}

}  // namespace hx
