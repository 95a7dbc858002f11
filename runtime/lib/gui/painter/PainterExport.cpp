#include "runtime/lib/gui/painter/PainterExport.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/ImageExport.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/painter/PainterReplay.h"
#include "runtime/lib/gui/painter/PainterState.h"

#include <cstring>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {

namespace {

constexpr const char *noSurfaceMessage = "Unable to allocate export bitmap";

void raiseExportError(std::string_view message) {
  Zolv_raise(std::string(gui::kExportErrorType).c_str(), std::string(message).c_str());
}

// Puts the window's client size back however the replay ends.
class ClientSizeScope {
public:
  ClientSizeScope(GuiWindowState &state, std::int32_t width, std::int32_t height)
      : state_(state), width_(state.clientWidth), height_(state.clientHeight) {
    state.clientWidth = width;
    state.clientHeight = height;
  }
  ~ClientSizeScope() {
    state_.clientWidth = width_;
    state_.clientHeight = height_;
  }
  ClientSizeScope(const ClientSizeScope &) = delete;
  ClientSizeScope &operator=(const ClientSizeScope &) = delete;

private:
  GuiWindowState &state_;
  std::int32_t width_;
  std::int32_t height_;
};

} // namespace

void exportPainterImage(void *painter, GuiWindowState &state, const char *path, std::int32_t width,
                        std::int32_t height) {
  if (painter == nullptr || !gui::isValidExportSize(width, height)) {
    raiseExportError(gui::kInvalidExportDimensionsMessage);
    return;
  }
  std::unique_ptr<gui::Surface> surface = gui::Surface::create(width, height);
  if (!surface) {
    raiseExportError(noSurfaceMessage);
    return;
  }
  gui::Dc dc(surface.get());
  {
    ClientSizeScope size(state, width, height);
    gui::ActiveBackBufferScope bound(dc);
    // The window's background, unless one opaque command paints over all of it.
    if (!painterCoversRectOpaquely(painter, 0, 0, width, height)) {
      gui::fillOpaqueRect(&dc, state.backgroundColor, 0, 0, width, height);
    }
    replayPainterCommands(state, &dc, painter);
  }
  gui::GdiFlush();
  // The export is opaque; the surface's pixels are written as they are.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::uint8_t *pixels = surface->pixels();
  for (std::size_t i = 3; i < count; i += 4) pixels[i] = 255;
  gui::writeExportImage(path, width, height, pixels, count);
}

} // namespace zolv::runtime::gui::windows

extern "C" void zolv_gui_windows_Painter__exportImageNative(void *painter, const char *path, std::int64_t width,
                                                            std::int64_t height) {
  using namespace zolv::runtime::gui::windows;
  zolv::runtime::runGuardedNative([&] {
    if (painter == nullptr || !zolv::runtime::gui::isValidExportSize(width, height)) {
      raiseExportError(zolv::runtime::gui::kInvalidExportDimensionsMessage);
      return;
    }
    // The theme of the window this thread used last; with none (no Window
    // made, or one never shown nor placed), a window's own defaults: an
    // export needs no window on the screen.
    std::shared_ptr<GuiWindowState> state = cachedWindowState();
    if (!state) state = std::make_shared<GuiWindowState>();
    exportPainterImage(painter, *state, path, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  });
}
