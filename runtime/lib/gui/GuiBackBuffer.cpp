/*
 * Holds the pixel memory a window paints into and shows the finished part of it in the native
 * window. ensureBackBuffer calls releaseBackBuffer before it builds a larger buffer, and
 * presentBackBuffer copies out of what is stored in the same GuiWindowState. A replaced buffer
 * therefore also loses its record of a presented frame, and nothing is shown until that record is
 * set again.
 */
#include "runtime/lib/gui/GuiBackBuffer.h"

#include "platform/display/WindowSurfaces.h"
#include "runtime/lib/gui/paint/ScratchBitmap.h"

#include <algorithm>
#include <memory>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

void releaseBackBuffer(GuiWindowState &state) {
  // The drawing context was given a raw pointer to the bitmap, so it lets go before the bitmap is
  // freed.
  if (state.backBufferDc) state.backBufferDc->selectSurface(nullptr);
  state.backBufferBitmap.reset();
  // With a native window the bitmap wraps this surface's pixels, so it goes before the memory
  // under it.
  if (state.backBufferSurface != nullptr) display::destroyNativeSurface(state.backBufferSurface);
  state.backBufferSurface = nullptr;
  state.backBufferPixels = nullptr;
  state.backBufferWidth = 0;
  state.backBufferHeight = 0;
  state.hasPresentedFrame = false;
  state.presentedWidth = 0;
  state.presentedHeight = 0;
}

bool ensureBackBuffer(GuiWindowState &state) {
  if (state.clientWidth <= 0 || state.clientHeight <= 0) return false;
  if (state.backBufferDc && state.backBufferBitmap && state.backBufferPixels != nullptr &&
      state.backBufferWidth >= state.clientWidth && state.backBufferHeight >= state.clientHeight)
    return true;
  // Both new extents are worked out before the release below, which sets the old ones to zero.
  const std::int32_t width = gui::growBitmapExtent(state.backBufferWidth, state.clientWidth);
  const std::int32_t height = gui::growBitmapExtent(state.backBufferHeight, state.clientHeight);
  releaseBackBuffer(state);
  if (!state.backBufferDc) state.backBufferDc = std::make_unique<gui::Dc>();
  std::unique_ptr<gui::Surface> bitmap;
  if (state.hwnd != 0) {
    state.backBufferSurface = display::createNativeSurface(width, height);
    if (state.backBufferSurface != nullptr)
      bitmap = gui::Surface::wrap(display::nativeSurfacePixels(state.backBufferSurface), width, height);
  } else {
    bitmap = gui::Surface::create(width, height);
  }
  if (!bitmap) {
    // A native surface may exist although wrapping it failed; the release destroys it and leaves
    // the state empty for a later try.
    releaseBackBuffer(state);
    state.backBufferDc.reset();
    return false;
  }
  state.backBufferDc->selectSurface(bitmap.get());
  state.backBufferPixels = bitmap->pixels();
  state.backBufferWidth = width;
  state.backBufferHeight = height;
  state.backBufferBitmap = std::move(bitmap);
  return true;
}

bool presentBackBuffer(GuiWindowState &state) {
  if (state.hwnd == 0 || !state.hasPresentedFrame || state.backBufferSurface == nullptr ||
      state.presentedWidth <= 0 || state.presentedHeight <= 0)
    return false;
  // A frame of another size (the window was resized since) is shown as far
  // as it reaches; the next frame has the new size.
  const std::int32_t width = std::min({state.backBufferWidth, state.presentedWidth, state.clientWidth});
  // With a buffer 800 high, a frame presented at 600 and a client height of 500, 500 rows are
  // copied.
  const std::int32_t height = std::min({state.backBufferHeight, state.presentedHeight, state.clientHeight});
  if (width <= 0 || height <= 0) return false;
  return display::putNativeSurface(state.hwnd, state.backBufferSurface, 0, 0, width, height);
}

} // namespace zolv::runtime::gui::windows
