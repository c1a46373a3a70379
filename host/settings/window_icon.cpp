/*
 * Paints the icon in code as RGBA rows, four bytes a pixel. A pixel's colour comes from the tile
 * grid alone and its alpha from the rounded outline alone.
 */
#include "settings/window_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tessellon::settings {
namespace {

constexpr int kSize = 32;
constexpr double kCornerRadius = 6.0;
// Tiles cover 5-10, 13-18 and 21-26 on both axes, leaving margins of 5 pixels on either side of
// the 32.
constexpr int kTileOrigin = 5;
constexpr int kTileSize = 6;
constexpr int kTileStep = 8;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kBackground{0x18, 0x18, 0x1b};
constexpr Rgb kTile{0x93, 0x33, 0xea};
constexpr Rgb kCentreTile{0xc0, 0x84, 0xfc};

// Coverage of pixel (x, y) by the rounded square, for smooth corners.
double background_coverage(int x, int y) {
  // Clamping yields the nearest point of the inner square. Pixel (0, 0) lies about 7.8 from (6,
  // 6), giving 0; an edge pixel like (0, 16) lies 5.5 away, giving 1.
  const double cx = std::clamp(x + 0.5, kCornerRadius, kSize - kCornerRadius);
  const double cy = std::clamp(y + 0.5, kCornerRadius, kSize - kCornerRadius);
  const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
  return std::clamp(kCornerRadius + 0.5 - distance, 0.0, 1.0);
}

// Which tile covers a coordinate along one axis, or -1 for the gaps and margins.
int tile_index(int v) {
  const int offset = v - kTileOrigin;
  // Negative offsets must go first: -1 / 8 truncates to 0 and would count as tile 0.
  if (offset < 0 || offset >= 3 * kTileStep) return -1;
  return offset % kTileStep < kTileSize ? offset / kTileStep : -1;
}

std::array<std::uint8_t, kSize * kSize * 4> draw() {
  std::array<std::uint8_t, kSize * kSize * 4> pixels{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int column = tile_index(x);
      const int row = tile_index(y);
      Rgb colour = kBackground;
      if (column >= 0 && row >= 0) colour = (column == 1 && row == 1) ? kCentreTile : kTile;
      std::uint8_t* p = &pixels[(y * kSize + x) * 4];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
      p[3] = static_cast<std::uint8_t>(std::lround(background_coverage(x, y) * 255));
    }
  }
  return pixels;
}

}  // namespace

Icon window_icon() {
  // Drawn on the first call and reused afterwards.
  static const auto pixels = draw();
  return {.width = kSize, .height = kSize, .rgba = pixels};
}

}  // namespace tessellon::settings
