#include "runtime/lib/gui/WindowCapture.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiPainting.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ImageExport.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/text/TextMeasure.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zolv::runtime::gui::windows {

namespace {

constexpr const char *kCaptureBitmapMessage = "Unable to allocate native capture bitmap";

// The size of a window that has no native window: its fields, 800 by 600
// when not positive, at least 240 by 160.
template <NativeField Field> std::int32_t fieldSide(void *window, std::int64_t fallback, std::int64_t least) {
  std::int64_t value = nf::readInt<Field>(window);
  if (value <= 0) value = fallback;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, least, gui::Surface::kMaxExtent));
}

} // namespace

void captureWindowToBmp(void *window, GuiWindowState &state, const char *path) {
  // The capture size, kept as the client size.
  if (state.hwnd == 0) {
    state.clientWidth = fieldSide<F::GuiWidth>(window, 800, 240);
    state.clientHeight = fieldSide<F::GuiHeight>(window, 600, 160);
  } else {
    state.clientWidth = std::max(state.clientWidth, 1);
    state.clientHeight = std::max(state.clientHeight, 1);
  }
  const std::int32_t width = state.clientWidth;
  const std::int32_t height = state.clientHeight;
  // The window's default font, as a shown window has it.
  (void)windowDefaultFont(state);
  // To 5. The off-screen surface.
  std::unique_ptr<gui::Surface> surface = gui::Surface::create(width, height);
  if (!surface) {
    Zolv_raise(raised::Exception, kCaptureBitmapMessage);
    return;
  }
  // To 9. The background and the widget tree, as a paint pass draws them.
  gui::Dc dc(surface.get());
  renderWindowInto(window, state, dc);
  if (Zolv_hasPendingError()) return;
  // To 12. Opaque pixels, written as BMP.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::uint8_t *pixels = surface->pixels();
  for (std::size_t i = 3; i < count; i += 4) pixels[i] = 255;
  gui::writeCaptureImage(path, width, height, pixels, count);
}

} // namespace zolv::runtime::gui::windows

extern "C" void zolv_gui_windows_Window_capture(void *window, const char *path) {
  using namespace zolv::runtime::gui::windows;
  if (window == nullptr) return;
  zolv::runtime::runGuardedNative([&] {
    std::shared_ptr<GuiWindowState> state = findWindowState(window, true);
    if (state) captureWindowToBmp(window, *state, path);
  });
}
