// The names of a run's outputs and the one choice between staging an output
// in a batch and replacing it at once.
#include "outputs.h"

#include <cstdlib>
#include <sys/stat.h>

#include "u_hx300.h"

namespace hx {

std::string output_path(Toutput::Tkind kind, std::string_view log) {
    switch (kind) {
        case Toutput::report: return base_name(log) + ".hx";
        case Toutput::picture: return base_name(log) + ".svg";
        case Toutput::page: return base_name(log) + ".html";
        case Toutput::comparison_picture: return base_name(log) + ".compare.svg";
        case Toutput::csv:
        case Toutput::analysis_csv:
        case Toutput::comparison_csv: break;
    }
    return {};
}

int write_output(const std::string& path, std::string_view text, Treplace_group* group, std::uint64_t order,
                 std::string& failure, const Tfile_id* keep) {
    if (group != nullptr) return group->stage(path, text, order, failure, keep);
    Treport_file file;
    file.write(text);
    const int done = file.commit(path, keep);
    failure = file.failure();
    return done;
}

std::string write_output(const std::string& path, std::string_view text, Treplace_group* group, std::uint64_t order) {
    try {
        std::string failure;
        return write_output(path, text, group, order, failure) == 0 ? std::string() : failure;
    } catch (const Thx_io_error& e) {
        return e.reason();
    }
}

namespace {

// The path a CSV file named `path` is replaced at: a link is followed to the
// file it leads to; a dangling link is replaced, as a report's is.
std::string csv_target(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string target = real;
    std::free(real);
    return target;
}

}  // namespace

std::string write_csv_output(const std::string& path, std::string_view text) {
    if (is_stream_file(path)) return write_to_stream(path, text);
    return write_output(csv_target(path), text);
}

}  // namespace hx
