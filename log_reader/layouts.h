// The fixed column layouts of ALL and Cabrillo QSO lines, as constants, so
// that the run reads those columns at fixed places. Internal to the core;
// set_layout hands them out.
#pragma once

#include "hx_util2.h"

namespace hx {

inline constexpr Tlayout kAllLayout{{67, 3}, {18, 10}, {9, 2},  {12, 2}, {55, 1}, {61, 1}, {1, 10},
                                    {72, 4}, {31, 3},  {43, 3}, {12, 5}, {6, 2},  {47, 3}};
inline constexpr Tlayout kCabrilloLayout{{6, 5},  {56, 10}, {23, 2}, {26, 2}, {-1, 0}, {-1, 0}, {15, 10},
                                         {12, 2}, {45, 3},  {70, 3}, {26, 4}, {20, 2}, {74, 6}};

}  // namespace hx
