// The handles the display layer gives out, without any X11 header: callers
// above the layer hold them as plain values and pass them back.
#pragma once

#include <cstdint>

namespace zolv::platform::display {

// An X11 window id; 0 is no window.
using NativeWindowId = std::uint64_t;

// A font made for one font text (fontconfig match, FreeType face).
struct NativeFont;
using FontHandle = NativeFont *;

// Pixels that can be copied into a window (an XImage, shared with the
// server through MIT-SHM when it offers it).
struct NativeSurface;

// The metrics of one font in pixels.
struct TextMetrics {
  std::int32_t height = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t internalLeading = 0;
  std::int32_t externalLeading = 0;
  std::int32_t averageCharWidth = 0;
  std::int32_t maxCharWidth = 0;
};

} // namespace zolv::platform::display
