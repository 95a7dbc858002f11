/*
 * Turns paint texts into Paint values and remembers the results per thread. resolvePaintText looks
 * a text up in the cache and on a miss calls parsePaintText, which tries the gradient form before
 * the colour form. Both forms end in parseColorText: a solid paint gives it the whole text, a
 * gradient one slice per stop. A text that fits no form becomes a paint with neither colour nor
 * gradient, and is cached like the rest.
 */
#include "runtime/lib/gui/paint/Colors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace zolv::runtime::gui {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A two-character hexadecimal pair as strtol reads it: up to the first
// character that is not part of a number.
long hexPair(std::string_view text, std::size_t at) {
  const char pair[3] = {text[at], text[at + 1], '\0'};
  // Two digits give at most 255, but strtol also takes a sign: "-5" yields -5, which clampChannel
  // turns into 0. "G1" yields 0.
  return std::strtol(pair, nullptr, 16);
}

std::int32_t clampChannel(long value) { return static_cast<std::int32_t>(std::clamp(value, 0L, 255L)); }

double clampUnit(double value) {
  // std::clamp hands a NaN back unchanged, and strtod can read "nan" from a text. A NaN offset
  // compares false with every other, which would leave the stops without an order.
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

} // namespace

void sortGradientStops(std::vector<GradientStop> &stops) {
  // An insertion sort: stops are few, and stops of one offset keep their order.
  for (std::size_t i = 1; i < stops.size(); ++i) {
    GradientStop stop = stops[i];
    std::size_t at = i;
    // The strict comparison stops at an equal offset, which keeps ties in order. With offsets 0.5,
    // 1, 0 the last pass shifts 1 and 0.5 up one place and writes 0 at the front.
    while (at > 0 && stop.offset < stops[at - 1].offset) {
      stops[at] = stops[at - 1];
      --at;
    }
    stops[at] = stop;
  }
}

RgbaColor makeRgbaColor(std::int32_t red, std::int32_t green, std::int32_t blue, double alpha) {
  RgbaColor color;
  color.red = std::clamp(red, 0, 255);
  color.green = std::clamp(green, 0, 255);
  color.blue = std::clamp(blue, 0, 255);
  color.alpha = clampUnit(alpha);
  color.isSet = true;
  return color;
}

RgbaColor parseColorText(std::string_view input) {
  const std::string_view text = trimSpace(input);
  RgbaColor color;
  if (!text.empty() && text.front() == '#' && (text.size() == 7 || text.size() == 9)) {
    color.red = clampChannel(hexPair(text, 1));
    color.green = clampChannel(hexPair(text, 3));
    color.blue = clampChannel(hexPair(text, 5));
    // "#FF000080" has nine characters, so its last pair gives 128 / 255, about 0.5; the
    // seven-character form is opaque.
    color.alpha = text.size() == 9 ? clampUnit(static_cast<double>(hexPair(text, 7)) / 255.0) : 1.0;
    color.isSet = true;
    return color;
  }
  const std::string terminated(text);
  int red = 0;
  int green = 0;
  int blue = 0;
  double alpha = 1.0;
  if (std::sscanf(terminated.c_str(), "rgba(%d, %d, %d, %lf)", &red, &green, &blue, &alpha) == 4) {
    return makeRgbaColor(red, green, blue, alpha);
  }
  // An "rgb(" text fails the format above at the letter a, before any number is stored.
  if (std::sscanf(terminated.c_str(), "rgb(%d, %d, %d)", &red, &green, &blue) == 3) {
    return makeRgbaColor(red, green, blue, 1.0);
  }
  return color;
}

std::vector<std::int32_t> parseIntegerList(std::string_view text) {
  std::vector<std::int32_t> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    // The text's end stands in for a missing comma, so start becomes size + 1 and the loop ends.
    // "10, 20,,5" gives 10, 20, 5.
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trimSpace(text.substr(start, comma - start));
    if (!piece.empty()) {
      const std::string terminated(piece);
      values.push_back(static_cast<std::int32_t>(std::strtol(terminated.c_str(), nullptr, 10)));
    }
    start = comma + 1;
  }
  return values;
}

bool parseGradientStopList(std::string_view text, std::size_t from, std::size_t to,
                           std::vector<GradientStop> &stops) {
  to = std::min(to, text.size());
  // The copy adds the null that strtod needs and keeps the positions of text, so one index serves
  // both. strtod does not know about to; the checks after it catch a number that ran past the
  // range.
  const std::string terminated(text);
  const char *base = terminated.c_str();
  std::size_t at = from;
  for (;;) {
    // Blanks and commas between stops.
    while (at < to && (isSpace(text[at]) || text[at] == ',')) ++at;
    if (at >= to) {
      sortGradientStops(stops);
      return !stops.empty();
    }
    // The offset.
    char *end = nullptr;
    const double offset = std::strtod(base + at, &end);
    if (end == base + at) return false;
    at = static_cast<std::size_t>(end - base);
    // The colon.
    while (at < to && isSpace(text[at])) ++at;
    if (at >= to || text[at] != ':' || at + 1 >= to) return false;
    ++at;
    while (at < to && isSpace(text[at])) ++at;
    if (at >= to || at >= text.size()) return false;
    // The colour, up to its closing parenthesis.
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos || close >= to) return false;
    const RgbaColor color = parseColorText(text.substr(at, close - at + 1));
    if (!color.isSet) return false;
    // The stop.
    stops.push_back({clampUnit(offset), color});
    at = close + 1;
  }
}

bool parseLinearGradientText(std::string_view input, Paint &paint) {
  const std::string_view text = trimSpace(input);
  constexpr std::string_view head = "LinearGradient(";
  if (!text.starts_with(head)) return false;
  const std::size_t close = text.find(')');
  if (close == std::string_view::npos || close < head.size()) return false;
  const std::vector<std::int32_t> points = parseIntegerList(text.substr(head.size(), close - head.size()));
  if (points.size() != 4) return false;
  const std::size_t open = text.find('[', close);
  const std::size_t end = text.find(']');
  if (open == std::string_view::npos || end == std::string_view::npos || open >= end) return false;
  // A failed read can leave some stops behind, so they are gathered here and reach the paint only
  // after every check has passed.
  std::vector<GradientStop> stops;
  if (!parseGradientStopList(text, open + 1, end, stops)) return false;
  paint.isGradient = true;
  paint.x0 = points[0];
  paint.y0 = points[1];
  paint.x1 = points[2];
  paint.y1 = points[3];
  paint.stops = std::move(stops);
  return true;
}

Paint parsePaintText(std::string_view text) {
  Paint paint;
  if (parseLinearGradientText(text, paint)) return paint;
  paint.color = parseColorText(text);
  return paint;
}

namespace {

// One map per thread, built on that thread's first call, so lookups need no lock.
std::unordered_map<std::string, Paint> &paintTextCache() {
  thread_local std::unordered_map<std::string, Paint> cache = [] {
    std::unordered_map<std::string, Paint> map(8);
    map.max_load_factor(1.0f);
    return map;
  }();
  return cache;
}

} // namespace

const Paint &resolvePaintText(std::string_view text) {
  auto &cache = paintTextCache();
  const std::string key(text);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  // Clearing destroys the paints that earlier calls returned by reference. With 1024 texts held,
  // the next new one empties the map and becomes its single entry.
  if (cache.size() >= kPaintTextCacheLimit) cache.clear();
  return cache.emplace(key, parsePaintText(text)).first->second;
}

std::size_t paintTextCacheSize() { return paintTextCache().size(); }

} // namespace zolv::runtime::gui
