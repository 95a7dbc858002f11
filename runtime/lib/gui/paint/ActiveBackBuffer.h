// The back buffer that the paint pass under way on this thread draws into.
//
// A paint pass (a window's paint, a capture, a Painter export) binds the Dc
// and pixels of its back buffer for the length of the pass and restores
// what was bound before on every way out. Drawing code then writes those
// pixels in place instead of going through a copy. The record is per
// thread: no lock.
#pragma once

#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>

namespace zolv::runtime::gui {

struct ActiveBackBuffer {
  Dc *dc = nullptr;               // the back buffer's Dc; null outside a pass
  std::uint8_t *pixels = nullptr; // its top-down pixels, blue, green, red, alpha
  std::int32_t width = 0;         // pixels per row
  std::int32_t height = 0;        // rows
  bool needsFlush = false;        // the Dc was drawn into since the last flush
};

// The calling thread's record.
ActiveBackBuffer &activeBackBuffer();

// Binds the Dc and the surface selected into it for a pass and answers the
// record bound before. A Dc without a surface leaves the record as it is.
ActiveBackBuffer bindActiveBackBuffer(Dc &dc);

// Puts back a record that bindActiveBackBuffer answered.
void restoreActiveBackBuffer(const ActiveBackBuffer &saved);

// After drawing into dc through a Dc operation: when dc is the bound back
// buffer, pixel writers must flush before they write.
void noteDrawnThroughDc(const Dc *dc);

// Binds a back buffer for the life of the scope.
class ActiveBackBufferScope {
public:
  explicit ActiveBackBufferScope(Dc &dc) : saved_(bindActiveBackBuffer(dc)) {}
  ~ActiveBackBufferScope() { restoreActiveBackBuffer(saved_); }
  ActiveBackBufferScope(const ActiveBackBufferScope &) = delete;
  ActiveBackBufferScope &operator=(const ActiveBackBufferScope &) = delete;

private:
  ActiveBackBuffer saved_;
};

} // namespace zolv::runtime::gui
