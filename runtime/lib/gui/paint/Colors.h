// Colours, gradients and paints, and their text forms.
//
// Every fill and stroke resolves to a `Paint`: a solid colour, a linear
// gradient with sorted stops, or nothing (the drawing code then uses its
// fallback colour). Colour texts are "#RRGGBB", "#RRGGBBAA",
// "rgba(r, g, b, a)" and "rgb(r, g, b)"; a gradient text is
// "LinearGradient(x0, y0, x1, y1)[offset: colour, ...]" with colours of the
// rgb/rgba form. Malformed texts are no colour, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui {

// A colour with a presence flag; unset means "no colour".
struct RgbaColor {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  double alpha = 1.0;
  bool isSet = false;

  bool operator==(const RgbaColor &) const = default;
};

struct GradientStop {
  double offset = 0;
  RgbaColor color;

  bool operator==(const GradientStop &) const = default;
};

struct Paint {
  RgbaColor color;         // the solid colour, unset when the paint has none
  bool isGradient = false; // a linear gradient; only with at least one stop
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::vector<GradientStop> stops; // ascending offsets

  // Whether drawing with the paint can show anything: a gradient, or a set
  // colour that is not wholly transparent.
  bool isVisible() const { return isGradient || (color.isSet && color.alpha > 0); }
  bool operator==(const Paint &) const = default;
};

// A set colour, channels clamped to 0..255 and alpha to 0..1.
RgbaColor makeRgbaColor(std::int32_t red, std::int32_t green, std::int32_t blue, double alpha);

// The colour of a colour text, unset for anything else.
RgbaColor parseColorText(std::string_view text);

// A gradient text's paint, else the paint of the text read as a colour.
Paint parsePaintText(std::string_view text);

// Reads a gradient text into the paint's gradient fields; false, leaving
// the paint as it was, when the text is not one.
bool parseLinearGradientText(std::string_view text, Paint &paint);

// Reads the stops between positions from and to of text, sorted by offset;
// false when a stop is malformed or there is none.
bool parseGradientStopList(std::string_view text, std::size_t from, std::size_t to,
                           std::vector<GradientStop> &stops);

// Sorts stops by ascending offset; stops of one offset keep their order.
void sortGradientStops(std::vector<GradientStop> &stops);

// The integers of a comma-separated list; blank pieces are dropped, a
// piece that does not start with a number reads as 0.
std::vector<std::int32_t> parseIntegerList(std::string_view text);

// The paint of a paint text through the calling thread's cache; the
// reference stays valid until the next call on this thread.
const Paint &resolvePaintText(std::string_view text);

// Entries of the per-thread paint-text cache before it is emptied.
inline constexpr std::size_t kPaintTextCacheLimit = 1024;

// How many paint texts the calling thread's cache holds (for tests).
std::size_t paintTextCacheSize();

// The paint of a style argument of the Painter natives: a
// zolv.gui.windows.Color or LinearGradient object, a string, or any object
// through its "toString" method; `text` gets the text the paint was read
// from ("none" for a null style), left empty for Color and LinearGradient
// objects.
Paint paintFromStyle(void *style, std::string &text);

} // namespace zolv::runtime::gui
