// File names of paths, as the window and the report show them.
#include "hx_util2.h"

namespace hx {

std::string file_name_of(std::string_view path) {
    auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    auto trail = [](unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
    std::size_t after = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte followed by a valid trail byte is one character: its
        // second byte is never a separator, even when it has the code of "\".
        if (lead(c) && i + 1 < path.size() && trail(static_cast<unsigned char>(path[i + 1]))) {
            ++i;
            continue;
        }
        if (c == '\\' || c == ':' || c == '/') after = i + 1;
    }
    return std::string(path.substr(after));
}

}  // namespace hx
