// Paints turned into per-pixel colour look-ups.
//
// A gradient paint becomes 1,024 colours sampled along its line and the
// affine map from a pixel to its position on that line, so that a pixel's
// colour costs one multiply-add and an index. Gradient ramps are kept in a
// per-thread cache keyed by everything they depend on; solid paints use a
// per-thread slot and never touch the cache.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolv::runtime::gui {

struct ColorRamp {
  bool isGradient = false;
  RgbaColor solidColor; // every pixel's colour when not a gradient
  double base = 0;      // gradient position of pixel (0, 0)
  double scaleX = 0;    // change of the position per pixel to the right
  double scaleY = 0;    // change per pixel downwards
  std::vector<RgbaColor> entries; // entry i: the colour at i / 1023
};

// Everything a ramp depends on.
struct ColorRampKey {
  bool isGradient = false;
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  RgbaColor color;
  RgbaColor fallback;
  std::vector<GradientStop> stops;
};

inline constexpr std::size_t kColorRampEntries = 1024;
inline constexpr std::size_t kColorRampCacheLimit = 256;

// Keys are equal when every field is; doubles compare by their bits.
bool colorRampKeysEqual(const ColorRampKey &a, const ColorRampKey &b);
// FNV-1a of each field's little-endian bytes, combined in field order.
std::uint64_t colorRampKeyHash(const ColorRampKey &key);

ColorRampKey colorRampKeyOf(const Paint &paint, const RgbaColor &fallback);

// The colour of a gradient at position t (clamped to 0..1).
RgbaColor gradientColorAt(const Paint &paint, double t);
// The colour of a paint that is not a gradient: its colour when set, else
// the fallback.
RgbaColor paintColorAt(const Paint &paint, const RgbaColor &fallback);

ColorRamp buildColorRamp(const Paint &paint, const RgbaColor &fallback);

// The ramp of a paint through the calling thread's stores; valid until the
// next call on this thread.
const ColorRamp &colorRampFor(const Paint &paint, const RgbaColor &fallback);

// How many gradient ramps the calling thread's cache holds (for tests).
std::size_t colorRampCacheSize();

// The colour of device pixel (x, y).
inline const RgbaColor &sampleColorRamp(const ColorRamp &ramp, std::int32_t x, std::int32_t y) {
  if (ramp.isGradient && !ramp.entries.empty()) {
    const std::size_t count = ramp.entries.size();
    double t = ramp.scaleX * x + ramp.scaleY * y + ramp.base;
    if (!(t >= 0.0)) t = 0.0; // a NaN position reads as the start
    if (t > 1.0) t = 1.0;
    return ramp.entries[static_cast<std::size_t>(static_cast<double>(count - 1) * t + 0.5)];
  }
  return ramp.solidColor;
}

} // namespace zolv::runtime::gui
