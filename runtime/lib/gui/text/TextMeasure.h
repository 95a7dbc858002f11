// Text measurement: a window's own (its fonts, for caret hit-testing in text
// boxes) and the Painter's measuring native (fonts of its own per thread,
// results kept in a two-level cache: a direct-mapped table per thread over a
// process-wide table with least-recently-used eviction).
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zolv::runtime::gui::windows {

struct GuiWindowState;

// The backend name every cached width is keyed under.
inline constexpr std::string_view textWidthBackendName = "freetype";

// The 64-bit key of a cached width: FNV-1a over the three texts, each
// closed by one 0xff step; never 0 (0 marks an empty slot).
std::uint64_t textWidthKeyHash(std::string_view backend, std::string_view font, std::string_view text);

// The process-wide table of measured widths: at most `capacity` entries, the
// least recently used one (by lookups and stores) removed for each new one
// beyond that. Guarded by its own lock.
class SharedTextWidthTable {
public:
  static constexpr std::size_t defaultCapacity = 262144;

  explicit SharedTextWidthTable(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

  bool lookup(std::uint64_t hash, std::string_view backend, std::string_view font, std::string_view text,
              double &width);
  void store(std::uint64_t hash, std::string_view backend, std::string_view font, std::string_view text,
             double width);
  std::size_t size();

private:
  struct Entry {
    std::string backend;
    std::string font;
    std::string text;
    double width = 0;
    std::list<std::uint64_t>::iterator place;
  };

  std::mutex lock_;
  std::size_t capacity_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::list<std::uint64_t> recency_; // most recently used first
};

// The cache of the Painter's measuring native: this thread's slots, then the
// process-wide table. A negative width is never stored.
bool lookupCachedTextWidth(std::string_view backend, std::string_view font, std::string_view text, double &width);
void storeCachedTextWidth(std::string_view backend, std::string_view font, std::string_view text, double width);

// The font the calling thread measures a font text with (made on first
// use, kept until the thread ends; null stays null). An empty font text
// is a 13-pixel "Segoe UI".
platform::display::FontHandle measuringFontForSpec(const std::string &spec);

// The window's font for a font text: `defaultFont` for an empty
// (all-blank) text and when no font can be made; fonts made once per
// trimmed text and kept in `fontCache`.
platform::display::FontHandle fontForSpec(GuiWindowState &state, std::string_view spec);

// The window's default font (16-pixel "Segoe UI"), made when missing.
platform::display::FontHandle windowDefaultFont(GuiWindowState &state);

// The width in pixels of the text in the window's font for `spec` (its
// default font when `spec` is empty); 8 pixels a byte when the window has
// no font at all.
std::int32_t measureTextWidth(GuiWindowState &state, std::string_view text, std::string_view spec);

// Caret hit-testing.
std::int32_t textAlignStartX(std::int32_t x, std::int32_t width, std::int32_t paddingX, std::int32_t textWidth,
                             std::string_view align);
std::int32_t textBoxPositionFromPoint(std::int32_t count, std::int32_t offset,
                                      const std::function<std::int32_t(std::int32_t)> &prefixWidth);
std::string widgetFontSpec(void *widget);
std::string displayTextPrefix(void *box, std::int32_t count);
// The caret index of a press at x (in the coordinates of the box's "_x").
std::int32_t textBoxPositionFromWindowPoint(GuiWindowState &state, void *box, std::int32_t x);

} // namespace zolv::runtime::gui::windows

extern "C" {
// Painter._measureTextWidthNative(font, text): the width in pixels, -1 when
// it cannot be measured; 0 for an empty text.
double zolv_gui_windows_Painter__measureTextWidthNative(const char *font, const char *text);
}
