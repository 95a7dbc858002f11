/*
 * Grows pixel surfaces on demand and keeps each selected in a Dc, one for the calling thread's
 * scratch work and one for a window's back buffer. Both holders size each side with
 * growBitmapExtent, drop the old surface, then create and select a new one, so growing loses the
 * old pixels. Pixel pointer, size and surface change together, so callers must read them again
 * after a call that may grow.
 */
#include "runtime/lib/gui/paint/ScratchBitmap.h"

#include <algorithm>
#include <new>

namespace zolv::runtime::gui {

std::int32_t growBitmapExtent(std::int32_t current, std::int32_t needed) {
  // And 2. Nothing needed, or already large enough.
  if (needed <= 0) return 0;
  if (current >= needed) return current;
  // Grow by half, at least 256.
  const std::int64_t step = current <= 0 ? needed : std::max<std::int64_t>(current / 2, 256);
  // The sum is taken in 64 bits because it can pass the int32 range. From 1000 with 1001 needed,
  // the step is 500, and 1500 is rounded up to 1536 below.
  const std::int64_t candidate = static_cast<std::int64_t>(current) + step;
  // At least what is needed, a multiple of 64, at most the int32 range.
  std::int64_t extent = std::max<std::int64_t>(needed, candidate);
  extent = (extent + 63) / 64 * 64;
  return static_cast<std::int32_t>(std::min<std::int64_t>(extent, 2147483647));
}

void ScratchBitmap::release() {
  // The Dc outlives the surface, so its earlier surface is selected back before this one is
  // destroyed.
  if (dc && bitmap) dc->selectSurface(previousBitmap);
  bitmap.reset();
  previousBitmap = nullptr;
  pixels = nullptr;
  width = 0;
  height = 0;
}

ScratchBitmap &scratchBitmapFor(const Dc *reference, std::int32_t width, std::int32_t height) {
  // The bitmap and its Dc end with the thread.
  thread_local ScratchBitmap scratch;
  if (reference == nullptr || width <= 0 || height <= 0) return scratch;
  bool fresh = false;
  if (!scratch.dc) {
    scratch.dc.reset(new (std::nothrow) Dc());
    if (!scratch.dc) return scratch;
    fresh = true;
  }
  if (!fresh && scratch.bitmap && scratch.pixels != nullptr && scratch.width >= width && scratch.height >= height) {
    return scratch;
  }
  const std::int32_t newWidth = growBitmapExtent(scratch.width, width);
  const std::int32_t newHeight = growBitmapExtent(scratch.height, height);
  // Must come after both new sizes are computed, because it zeroes the width and height they grow
  // from.
  scratch.release();
  std::unique_ptr<Surface> surface = Surface::create(newWidth, newHeight);
  if (!surface) return scratch;
  scratch.previousBitmap = scratch.dc->selectSurface(surface.get());
  scratch.pixels = surface->pixels();
  scratch.width = newWidth;
  scratch.height = newHeight;
  scratch.bitmap = std::move(surface);
  return scratch;
}

bool ensureBackBuffer(BackBuffer &buffer, std::int32_t clientWidth, std::int32_t clientHeight, bool &replaced) {
  replaced = false;
  // Nothing to hold.
  if (clientWidth <= 0 || clientHeight <= 0) return false;
  // Large enough already.
  if (buffer.dc && buffer.bitmap && buffer.pixels != nullptr && buffer.width >= clientWidth &&
      buffer.height >= clientHeight) {
    return true;
  }
  // The new size, both sides recomputed.
  const std::int32_t newWidth = growBitmapExtent(buffer.width, clientWidth);
  const std::int32_t newHeight = growBitmapExtent(buffer.height, clientHeight);
  // The old pixels go.
  if (buffer.bitmap) {
    if (buffer.dc) buffer.dc->selectSurface(nullptr);
    buffer.bitmap.reset();
    buffer.pixels = nullptr;
    replaced = true;
  }
  // The Dc.
  if (!buffer.dc) {
    buffer.dc.reset(new (std::nothrow) Dc());
    if (!buffer.dc) return false;
  }
  // The surface.
  std::unique_ptr<Surface> surface = Surface::create(newWidth, newHeight);
  if (!surface) {
    // An emptied buffer fails the size test above, so the next call makes both Dc and surface
    // again.
    buffer.pixels = nullptr;
    buffer.dc.reset();
    buffer.width = 0;
    buffer.height = 0;
    replaced = true;
    return false;
  }
  buffer.dc->selectSurface(surface.get());
  buffer.pixels = surface->pixels();
  buffer.width = newWidth;
  buffer.height = newHeight;
  buffer.bitmap = std::move(surface);
  return true;
}

} // namespace zolv::runtime::gui
