// The band index of a QSO line's band field, by the lookups that the band
// table derives (band_lookup.h).
#include "band_lookup.h"
#include "hx_util2.h"

namespace hx {

std::int32_t band_index_of(Tlog_type type, std::string_view line, std::int32_t start, std::int32_t length) {
    return bands::band_of_field(type, take_field(line, start, length));
}

}  // namespace hx
