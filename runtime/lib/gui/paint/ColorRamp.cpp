/*
 * Answers which colour ramp a paint needs, building gradient ramps once per thread and reusing
 * them. colorRampFor makes a key from the paint and fallback, looks it up by hash and bitwise
 * equality, and on a miss lets buildColorRamp sample gradientColorAt along the gradient line. The
 * hash, the equality test and the key builder must cover the same fields, so a field added to
 * ColorRampKey has to be added to all three. The stores are thread-local, so there are no locks.
 */
#include "runtime/lib/gui/paint/ColorRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace zolv::runtime::gui {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

std::uint64_t fnv1a(const unsigned char *bytes, std::size_t count) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

std::uint64_t fieldHash(bool value) {
  const unsigned char byte = value ? 1 : 0;
  return fnv1a(&byte, 1);
}

std::uint64_t fieldHash(std::int32_t value) {
  // The unsigned copy makes the shifts take the plain two's complement bytes: -2 gives FE FF FF
  // FF. Shifting instead of copying memory makes the hash independent of the machine's byte order.
  const auto bits = static_cast<std::uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                  static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  return fnv1a(bytes, 4);
}

// Comparing doubles by bits makes a NaN equal to itself, so a key holding one can be found again.
// In exchange 0.0 and -0.0 count as different and get separate ramps.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t fieldHash(double value) {
  const std::uint64_t bits = bitsOf(value);
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return fnv1a(bytes, 8);
}

// The old seed is shifted into the new one, so the order of fields matters: swapping x0 and y0
// normally gives another hash.
void combine(std::uint64_t &seed, std::uint64_t hash) { seed ^= hash + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }

void combineColor(std::uint64_t &seed, const RgbaColor &color) {
  combine(seed, fieldHash(color.red));
  combine(seed, fieldHash(color.green));
  combine(seed, fieldHash(color.blue));
  combine(seed, fieldHash(color.alpha));
  combine(seed, fieldHash(color.isSet));
}

bool colorsEqual(const RgbaColor &a, const RgbaColor &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && bitsOf(a.alpha) == bitsOf(b.alpha) &&
         a.isSet == b.isSet;
}

struct KeyHash {
  std::size_t operator()(const ColorRampKey &key) const { return static_cast<std::size_t>(colorRampKeyHash(key)); }
};
struct KeyEqual {
  bool operator()(const ColorRampKey &a, const ColorRampKey &b) const { return colorRampKeysEqual(a, b); }
};

using RampCache = std::unordered_map<ColorRampKey, ColorRamp, KeyHash, KeyEqual>;

// The calling thread's gradient ramps, made on its first gradient.
std::unique_ptr<RampCache> &rampCacheSlot() {
  thread_local std::unique_ptr<RampCache> cache;
  return cache;
}

// Only cuts off the fraction and limits the range; callers add 0.5 first to round to nearest.
std::int32_t roundChannel(double value) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), 0.0, 255.0));
}

} // namespace

bool colorRampKeysEqual(const ColorRampKey &a, const ColorRampKey &b) {
  if (a.isGradient != b.isGradient || a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1) return false;
  if (!colorsEqual(a.color, b.color) || !colorsEqual(a.fallback, b.fallback)) return false;
  if (a.stops.size() != b.stops.size()) return false;
  for (std::size_t i = 0; i < a.stops.size(); ++i) {
    if (bitsOf(a.stops[i].offset) != bitsOf(b.stops[i].offset) || !colorsEqual(a.stops[i].color, b.stops[i].color)) {
      return false;
    }
  }
  return true;
}

// Reads doubles by their bits, as colorRampKeysEqual does, so equal keys always hash alike. The
// number of stops is not hashed itself, but the equality test compares it.
std::uint64_t colorRampKeyHash(const ColorRampKey &key) {
  std::uint64_t seed = fieldHash(key.isGradient);
  combine(seed, fieldHash(key.x0));
  combine(seed, fieldHash(key.y0));
  combine(seed, fieldHash(key.x1));
  combine(seed, fieldHash(key.y1));
  combineColor(seed, key.color);
  combineColor(seed, key.fallback);
  for (const GradientStop &stop : key.stops) {
    combine(seed, fieldHash(stop.offset));
    combineColor(seed, stop.color);
  }
  return seed;
}

ColorRampKey colorRampKeyOf(const Paint &paint, const RgbaColor &fallback) {
  // The values are matched to the fields of ColorRampKey by position, so their order must follow
  // the struct.
  return ColorRampKey{paint.isGradient, paint.x0, paint.y0, paint.x1, paint.y1, paint.color, fallback, paint.stops};
}

RgbaColor gradientColorAt(const Paint &paint, double t) {
  // The position within the gradient.
  const double at = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const std::vector<GradientStop> &stops = paint.stops;
  // And 3. No stops, one stop, or before the first.
  if (stops.empty()) return paint.color;
  if (stops.size() == 1 || at <= stops.front().offset) return stops.front().color;
  // Between the two stops around the position.
  for (std::size_t i = 1; i < stops.size(); ++i) {
    // Finds the first stop at or beyond the position, which relies on stops in ascending order.
    // Two stops at one offset make a hard edge: exactly there the earlier one's colour is used,
    // just past it the later one's.
    if (stops[i].offset < at) continue;
    const GradientStop &p = stops[i - 1];
    const GradientStop &q = stops[i];
    const double span = q.offset - p.offset;
    // The share of the way from p to q. With stops at 0.25 and 0.75, position 0.5 gives 0.5, and
    // reds of 10 and 21 mix to 15.5, rounded to 16.
    const double l = span <= 0 ? 1.0 : std::clamp((at - p.offset) / span, 0.0, 1.0);
    RgbaColor color;
    color.red = roundChannel(p.color.red * (1 - l) + q.color.red * l + 0.5);
    color.green = roundChannel(p.color.green * (1 - l) + q.color.green * l + 0.5);
    color.blue = roundChannel(p.color.blue * (1 - l) + q.color.blue * l + 0.5);
    color.alpha = std::clamp(p.color.alpha * (1 - l) + q.color.alpha * l, 0.0, 1.0);
    color.isSet = true;
    return color;
  }
  // After the last stop.
  return stops.back().color;
}

RgbaColor paintColorAt(const Paint &paint, const RgbaColor &fallback) {
  return paint.color.isSet ? paint.color : fallback;
}

ColorRamp buildColorRamp(const Paint &paint, const RgbaColor &fallback) {
  ColorRamp ramp;
  if (paint.isGradient && !paint.stops.empty()) {
    // The subtraction is done in 64 bits because the difference of two 32-bit coordinates can
    // overflow 32 bits.
    const double dx = static_cast<double>(static_cast<std::int64_t>(paint.x1) - paint.x0);
    const double dy = static_cast<double>(static_cast<std::int64_t>(paint.y1) - paint.y0);
    const double lengthSquared = dx * dx + dy * dy;
    // A line whose ends coincide has no direction and would divide by zero, so such a gradient
    // falls through to the solid colour below.
    if (lengthSquared > 0) {
      ramp.isGradient = true;
      ramp.scaleX = dx / lengthSquared;
      ramp.scaleY = dy / lengthSquared;
      // Projects the centre of pixel (0, 0), hence the 0.5, onto the line. From (0, 0) to (100,
      // 0), scaleX is 0.01 and base 0.005, so pixel 50 lies at 0.505 and samples entry 517.
      ramp.base = ((0.5 - paint.x0) * dx + (0.5 - paint.y0) * dy) / lengthSquared;
      ramp.entries.reserve(kColorRampEntries);
      for (std::size_t i = 0; i < kColorRampEntries; ++i) {
        // 1023 is kColorRampEntries - 1, which puts the last entry at exactly 1.0; the two must
        // change together.
        ramp.entries.push_back(gradientColorAt(paint, static_cast<double>(i) / 1023.0));
      }
      return ramp;
    }
  }
  ramp.solidColor = paint.color.isSet ? paint.color : fallback;
  return ramp;
}

const ColorRamp &colorRampFor(const Paint &paint, const RgbaColor &fallback) {
  // Solid paints: the thread's slot.
  if (!paint.isGradient) {
    // One object serves all solid paints of the thread. The next solid call overwrites its colour,
    // so a caller that needs two ramps at once must copy the first.
    thread_local ColorRamp solid;
    solid.isGradient = false;
    solid.entries.clear();
    solid.base = solid.scaleX = solid.scaleY = 0;
    solid.solidColor = paint.color.isSet ? paint.color : fallback;
    return solid;
  }
  // Gradients: the thread's cache.
  std::unique_ptr<RampCache> &cache = rampCacheSlot();
  if (!cache) cache = std::make_unique<RampCache>();
  // The fallback is part of the key, so one gradient drawn with two fallbacks takes two entries.
  ColorRampKey key = colorRampKeyOf(paint, fallback);
  if (const auto found = cache->find(key); found != cache->end()) return found->second;
  // A miss: empty a full cache, then build and keep the ramp.
  if (cache->size() >= kColorRampCacheLimit) cache->clear();
  // Insertion leaves references to other entries of an unordered_map valid, but the clear above
  // ends them all. With 256 ramps held, a new gradient drops every one and leaves a cache of one.
  return cache->emplace(std::move(key), buildColorRamp(paint, fallback)).first->second;
}

std::size_t colorRampCacheSize() {
  // Looks at the slot without creating the cache, so asking has no effect on a thread that has
  // drawn no gradient.
  const std::unique_ptr<RampCache> &cache = rampCacheSlot();
  return cache ? cache->size() : 0;
}

} // namespace zolv::runtime::gui
