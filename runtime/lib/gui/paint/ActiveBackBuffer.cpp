/*
 * Keeps one record per thread of the surface being painted; binding returns the previous record,
 * so nested passes can restore it.
 */
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"

namespace zolv::runtime::gui {

ActiveBackBuffer &activeBackBuffer() {
  thread_local ActiveBackBuffer record;
  return record;
}

ActiveBackBuffer bindActiveBackBuffer(Dc &dc) {
  ActiveBackBuffer &record = activeBackBuffer();
  const ActiveBackBuffer saved = record;
  Surface *surface = dc.surface();
  // An unusable surface changes nothing, and restoring the returned copy is then harmless.
  if (surface == nullptr || surface->pixels() == nullptr || surface->width() <= 0 || surface->height() <= 0) {
    return saved;
  }
  record = ActiveBackBuffer{&dc, surface->pixels(), surface->width(), surface->height(), false};
  return saved;
}

void restoreActiveBackBuffer(const ActiveBackBuffer &saved) { activeBackBuffer() = saved; }

void noteDrawnThroughDc(const Dc *dc) {
  ActiveBackBuffer &record = activeBackBuffer();
  // Outside a pass record.dc is null, so a null dc would match it.
  if (dc != nullptr && dc == record.dc) record.needsFlush = true;
}

} // namespace zolv::runtime::gui
