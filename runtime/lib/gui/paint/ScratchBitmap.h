// The GUI's growing pixel buffers: a window's back buffer and the per-thread
// scratch bitmap.
//
// Both only grow, by growBitmapExtent, so that a window being resized or a
// stream of shapes of many sizes reallocates a handful of times. The
// scratch bitmap holds a working copy of a pixel box for the rasteriser and
// a premultiplied image for image drawing; it belongs to its thread.
#pragma once

#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <memory>

namespace zolv::runtime::gui {

// The new extent of one side that must hold `needed` pixels: unchanged when
// it does, else grown by half (at least 256) and rounded up to 64.
std::int32_t growBitmapExtent(std::int32_t current, std::int32_t needed);

struct ScratchBitmap {
  std::unique_ptr<Dc> dc;             // made on first use, kept for the thread
  std::unique_ptr<Surface> bitmap;    // the surface selected into dc
  Surface *previousBitmap = nullptr;  // what dc held before
  std::uint8_t *pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;

  // Drops the surface and keeps the Dc.
  void release();
};

// The calling thread's scratch bitmap, grown to hold width x height when
// that succeeded (callers check pixels, width and height). A null reference
// Dc or a size that is not positive leaves it as it is.
ScratchBitmap &scratchBitmapFor(const Dc *reference, std::int32_t width, std::int32_t height);

// A window's back buffer.
struct BackBuffer {
  std::unique_ptr<Dc> dc;
  std::unique_ptr<Surface> bitmap;
  std::uint8_t *pixels = nullptr;
  std::int32_t width = 0; // the allocated size
  std::int32_t height = 0;
};

// Makes the back buffer at least the client size. `replaced` tells whether
// the old pixels are gone (the presented frame with them). False when the
// client size is not positive or no surface could be had; the buffer is
// then empty and the next call starts afresh.
bool ensureBackBuffer(BackBuffer &buffer, std::int32_t clientWidth, std::int32_t clientHeight, bool &replaced);

} // namespace zolv::runtime::gui
