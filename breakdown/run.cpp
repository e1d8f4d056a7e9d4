// The run over one log: detection, the counting passes over its QSO records,
// and the report step, with a typed result and no module state.
#include "detection.h"
#include "tally.h"
#include "u_hx300.h"

namespace hx {

namespace {

// One counting pass; false, with the reason, when the log cannot be opened.
bool count_pass(const std::string& path, Tlog_type type, Ttally_counter& counter, Trun_audit& audit,
                std::string& why, Tfile_id& id) {
    Tday_mode mode;
    return read_qso_records(
        path, type, [&](std::span<const Tqso_record> records) { counter.take(records); }, audit, mode, why, &id);
}

}  // namespace

std::string Trun_error::message() const {
    switch (step) {
        case Tstep::open_log: return "cannot open " + path + ": " + reason;
        case Tstep::read_log: return "cannot read " + path + ": " + reason;
        case Tstep::create_report: return "cannot create the report " + path + ": " + reason;
        case Tstep::write_report: return "cannot write the report " + path + ": " + reason;
    }
    return reason;
}

Trun_result run_log(const std::string& path, std::int32_t time_shift, Treplace_group* group, std::uint64_t order) {
    Trun_result r;
    try {
        Tdetection detection = detect_log(path);
        r.type = detection.type;
        r.header = std::move(detection.header);
        r.empty_log = detection.empty;
        if (!detection.open_error.empty())
            r.error = Trun_error{Trun_error::Tstep::open_log, path, std::move(detection.open_error)};
    } catch (const Thx_io_error& e) {
        r.error = Trun_error{Trun_error::Tstep::read_log, path, e.reason()};
        return r;
    }
    if (after_detection != nullptr) after_detection();
    if (r.type != lt_all && r.type != lt_cabrillo) return r;

    Ttally_counter counter(time_shift, std::nullopt);
    std::string why;
    Tfile_id log_id;
    try {
        if (!count_pass(path, r.type, counter, r.audit, why, log_id)) {
            r.error = Trun_error{Trun_error::Tstep::open_log, path, why};
            return r;
        }
        if (counter.started && counter.earliest < counter.start.start_abs_hour) {
            // Out of time order: count again with the chart anchored at the
            // earliest countable QSO, so that no QSO lands before chart day 1.
            const std::int64_t anchor = counter.earliest;
            counter = Ttally_counter(time_shift, anchor);
            r.audit = Trun_audit{};
            if (!count_pass(path, r.type, counter, r.audit, why, log_id)) {
                r.error = Trun_error{Trun_error::Tstep::open_log, path, why};
                return r;
            }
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
    r.start_hour = counter.start.start_hour;
    r.start_abs_hour = counter.start.start_abs_hour;
    r.start_day = counter.start.start_day;
    if (r.qsos == 0) return r;  // nothing to chart: an earlier report stays

    r.report_path = base_name(path) + ".hx";
    r.report = report_text(path, r.type, r.tally, r.start_hour, r.days);
    // A log whose own name is its report name ("/data/.hx") is never
    // replaced: the report step refuses the file that is the log.
    try {
        std::string failure;
        int done;
        if (group != nullptr) {
            done = group->stage(r.report_path, r.report, order, failure, &log_id);
        } else {
            Treport_file file;
            file.write(r.report);
            done = file.commit(r.report_path, &log_id);
            failure = file.failure();
        }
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
