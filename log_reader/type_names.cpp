// The names of the log types, shown by the command line, the window and the page.
#include "hx_util2.h"

namespace hx {

std::string_view log_type_name(Tlog_type type) {
    switch (type) {
        case lt_all: return "MIVO (ALL)";
        case lt_cabrillo: return "Cabrilo";
        case lt_txt: return "MIVO (TXT)";
        default: return "Unknown";
    }
}

}  // namespace hx
