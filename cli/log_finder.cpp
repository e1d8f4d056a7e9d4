// Walking a folder for logs.
#include "log_finder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "os_files.h"

namespace hx::cli {
namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

void walk(const std::string& dir, std::vector<std::string>& found, std::ostream& err, int& problems) {
    std::vector<os::Tfolder_item> items;
    std::string why;
    const bool whole = os::read_folder(dir, items, why);
    if (!whole && items.empty()) {
        err << "hxchart: " << dir << ": cannot read the folder: " << why << '\n';
        ++problems;
        return;
    }
    std::vector<std::string> subdirs;
    for (const os::Tfolder_item& e : items) {
        if (e.link) {
            // A link counts only when it leads to a regular file.
            if (e.kind == os::Tkind::regular && has_log_extension(e.name)) found.push_back(e.path);
        } else if (e.kind == os::Tkind::directory) {
            subdirs.push_back(e.path);
        } else if (has_log_extension(e.name)) {
            // Anything else with a log's name, even a FIFO, is handed to the
            // run, which names what is wrong with it.
            found.push_back(e.path);
        }
    }
    if (!whole) {
        err << "hxchart: " << dir << ": cannot read the folder: " << why << '\n';
        ++problems;
    }
    for (const std::string& sub : subdirs) walk(sub, found, err, problems);
}

}  // namespace

bool has_log_extension(const std::string& name) {
    if (name.size() < 5) return false;  // a bare ".log" is a hidden file, not a log
    const std::string ext = lower_ascii(name.substr(name.size() - 4));
    return ext == ".all" || ext == ".cbr" || ext == ".log" || ext == ".adi";
}

bool find_logs(const std::string& folder, std::vector<std::string>& logs, std::ostream& err, int& problems) {
    std::error_code ec;
    if (!fs::is_directory(os::fs_path(folder), ec)) {
        err << "hxchart: " << folder << ": cannot read the folder: "
            << (ec ? ec.message() : std::string("not a folder")) << '\n';
        ++problems;
        return false;
    }
    std::vector<std::string> found;
    walk(folder, found, err, problems);
    std::sort(found.begin(), found.end());
    logs.insert(logs.end(), found.begin(), found.end());
    return true;
}

}  // namespace hx::cli
