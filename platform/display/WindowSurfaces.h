// Pixels shown in windows: a surface is a buffer of 32-bit pixels (blue,
// green, red, alpha bytes; rows of exactly width pixels, top to bottom)
// that is copied into a window with XShmPutImage when the server offers
// MIT-SHM for it (the memory is then shared with the server), else with
// XPutImage. Visuals whose pixels are not those bytes get a converted copy.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>

namespace zolv::platform::display {

// A surface of the size; null without a display or memory, or for a side
// below 1. The environment variable ZOLV_X11_NO_SHM (any value) keeps
// surfaces out of shared memory.
NativeSurface *createNativeSurface(std::int32_t width, std::int32_t height);
void destroyNativeSurface(NativeSurface *surface);

std::uint8_t *nativeSurfacePixels(NativeSurface *surface);
// Whether the surface's memory is shared with the server.
bool nativeSurfaceIsShared(const NativeSurface *surface);

// Copies the width x height pixels at (x, y) of the surface to (x, y) of
// the window, clipped to the surface, and waits until the server has taken
// them (the pixels may be drawn into again at once). False when nothing
// could be copied.
bool putNativeSurface(NativeWindowId window, NativeSurface *surface, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height);

// Whether a key press or a pointer motion for the window waits on the
// connection (read from it without blocking; nothing is taken from the
// queue).
bool inputPendingFor(NativeWindowId window);

} // namespace zolv::platform::display
