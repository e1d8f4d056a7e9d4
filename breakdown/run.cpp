// The run over one log: detection, the counting passes over its QSO records,
// and the report step, with a typed result and no module state.
#include "count.h"
#include "detection.h"
#include "outputs.h"
#include "tally.h"
#include "text_lines.h"
#include "u_hx300.h"

namespace hx {

std::string Trun_error::message() const {
    switch (step) {
        case Tstep::open_log: return "cannot open " + path + ": " + reason;
        case Tstep::read_log: return "cannot read " + path + ": " + reason;
        case Tstep::create_report: return "cannot create the report " + path + ": " + reason;
        case Tstep::write_report: return "cannot write the report " + path + ": " + reason;
    }
    return reason;
}

Trun_result run_log(const std::string& path, const Trun_options& options) {
    Trun_result r;
    // One open of the log serves detection and the counting passes.
    std::string why;
    Tfile_id log_id;
    std::uint64_t size = 0;
    Tlog_fd fd(open_log(path, &why, &log_id, &size));
    if (fd.get() < 0) {
        r.error = Trun_error{Trun_error::Tstep::open_log, path, std::move(why)};
        return r;
    }
    try {
        Tdetection detection = detect_open_log(fd.get(), path);
        r.type = detection.type;
        r.header = std::move(detection.header);
        r.empty_log = detection.empty;
    } catch (const Thx_io_error& e) {
        r.error = Trun_error{Trun_error::Tstep::read_log, path, e.reason()};
        return r;
    }
    if (after_detection != nullptr) after_detection();
    if (r.type != lt_all && r.type != lt_cabrillo) return r;

    const std::int32_t time_shift = options.time_shift;
    Tqso_consumer* consumer = options.consumer;
    Ttally_counter counter(time_shift, std::nullopt);
    try {
        r.mode = count_log(fd.get(), path, r.type, size, options.threads, counter, r.audit, consumer);
        if (counter.started && counter.earliest < counter.start.start_abs_hour) {
            // Out of time order: count again with the chart anchored at the
            // earliest countable QSO, so that no QSO lands before chart day 1.
            const std::int64_t anchor = counter.earliest;
            counter = Ttally_counter(time_shift, anchor);
            r.audit = Trun_audit{};
            if (consumer != nullptr) consumer->restart();
            r.mode = count_log(fd.get(), path, r.type, size, options.threads, counter, r.audit, consumer);
            r.audit.reread = true;
        }
    } catch (const Thx_io_error& e) {
        r.error = Trun_error{Trun_error::Tstep::read_log, path, e.reason()};
        return r;
    }
    r.audit.log_read = true;
    r.audit.beyond = counter.beyond;
    r.tally = counter.tally;
    r.qsos = counter.counted;
    r.days = counter.days;
    r.chart = counter.start;
    r.start_hour = r.chart.start_hour;
    r.start_abs_hour = r.chart.start_abs_hour;
    r.start_day = r.chart.start_day;
    if (r.qsos == 0 || !options.report) return r;  // nothing to chart: an earlier report stays

    r.report_path = output_path(Toutput::report, path);
    r.report = report_text(path, r.type, r.tally, r.start_hour, r.days);
    // A log whose own name is its report name ("/data/.hx") is never
    // replaced: the report step refuses the file that is the log.
    try {
        std::string failure;
        const int done = write_output(r.report_path, r.report, options.group, options.order, failure, &log_id);
        if (done != 0) {
            r.error = Trun_error{Trun_error::Tstep::create_report, r.report_path, failure};
            return r;
        }
    } catch (const Thx_io_error& e) {
        r.error = Trun_error{Trun_error::Tstep::write_report, r.report_path, e.reason()};
        return r;
    }
    r.report_written = true;
    return r;
}

}  // namespace hx
