#pragma once
// The banner painted by ShowBackground: screen rows 2-7, built once.
#include <array>

#include "textwin/picture.h"

namespace tavlik {

inline constexpr int kBannerTopRow = 2;
inline constexpr int kBannerCells = 6 * textwin::kCols;

// Cell k stands at row kBannerTopRow + k / 80, column 1 + k % 80.
const std::array<textwin::Cell, kBannerCells>& BannerImage();

}  // namespace tavlik
