// The native record of one language Window, kept in a process-wide registry
// keyed by the Window object (hidden from the collector), and the repaint
// requests through which everything else has a window redrawn.
#pragma once

#include "platform/display/DisplayTypes.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace zolv::runtime::gui::windows {

using platform::display::FontHandle;
using platform::display::NativeWindowId;
using platform::display::TextMetrics;

// Colours laid out 0x00BBGGRR.
using ColorRef = std::uint32_t;

struct GuiWindowState {
  GuiWindowState();
  ~GuiWindowState();
  GuiWindowState(const GuiWindowState &) = delete;
  GuiWindowState &operator=(const GuiWindowState &) = delete;

  // The language Window: a disappearing link, never a reference.
  void *window = nullptr;
  bool windowLinkRegistered = false;
  // Top-left corner of the content area on the screen (the window manager
  // puts its frame around it), -1 while not chosen.
  std::int32_t x = -1;
  std::int32_t y = -1;
  // The content area, the size the window is given everywhere.
  std::int32_t clientWidth = 800;
  std::int32_t clientHeight = 600;
  std::int32_t baseClientWidth = 800;
  std::int32_t baseClientHeight = 600;
  bool baseSizeCaptured = false;
  bool centerOnCreate = true;
  bool shown = false;
  bool closed = false;
  bool boundsDirty = true;
  bool repaintAll = false;
  bool painting = false;

  // First root range: the widget of the next partial repaint.
  void *pendingRepaintWidget = nullptr;

  std::string frameModeName = "NATIVE_FRAME";
  bool trackingMouseLeave = false;
  bool initialFocusDone = false;
  bool activeLightBoxValid = false;

  // Second root range: the widgets and reused argument lists, from
  // hoveredWidget to renderArgumentsPainter.
  void *hoveredWidget = nullptr;
  void *focusedWidget = nullptr;
  void *activeWidget = nullptr;
  void *activeLightBox = nullptr;
  void *boundsArguments = nullptr;
  void *boundsX = nullptr;
  void *boundsY = nullptr;
  void *boundsWidth = nullptr;
  void *boundsHeight = nullptr;
  void *renderArguments = nullptr;
  void *renderArgumentsPainter = nullptr;

  std::int32_t frameTitleHeight = 40;
  std::int32_t frameButtonWidth = 46;
  // 0 none, 1 minimise, 2 maximise or restore, 3 close.
  std::int32_t hoveredFrameButton = 0;
  std::int32_t pressedFrameButton = 0;
  bool maximized = false;

  // The native window; 0 before it is made and after it is destroyed.
  NativeWindowId hwnd = 0;
  bool repaintMessagePosted = false;
  bool inSizeMove = false;
  // The Window object rooted while its native window exists (it must not be
  // collected while the user can still see and use it).
  void *windowRoot = nullptr;
  bool windowRooted = false;

  FontHandle defaultFont = nullptr;
  // The back buffer: pixels four bytes each (blue, green, red, alpha), rows
  // top to bottom, and the surface that copies them into the window (none
  // for a window without a native window: then the bitmap owns its pixels).
  platform::display::NativeSurface *backBufferSurface = nullptr;
  std::unique_ptr<gui::Surface> backBufferBitmap;
  std::unique_ptr<gui::Dc> backBufferDc;
  std::uint8_t *backBufferPixels = nullptr;
  std::int32_t backBufferWidth = 0;
  std::int32_t backBufferHeight = 0;
  std::int32_t presentedWidth = 0;
  std::int32_t presentedHeight = 0;
  bool hasPresentedFrame = false;
  bool resizeTimerActive = false;
  // Milliseconds of the monotonic clock at the end of the last paint; 0
  // before the first.
  std::uint64_t lastPaintTick = 0;
  // Paint passes so far, whole and partial (the Window's "_fullPaintCount"
  // and "_partialPaintCount" follow them).
  std::int64_t fullPaintCount = 0;
  std::int64_t partialPaintCount = 0;

  std::unordered_map<std::string, FontHandle> fontCache;
  std::unordered_map<FontHandle, TextMetrics> textMetricsCache;

  // Theme colours, replaced whenever the window's attributes are applied.
  ColorRef backgroundColor = 0xFAF7F5;
  ColorRef surfaceColor = 0xFFFFFF;
  ColorRef textColor = 0x37291F;
  ColorRef borderColor = 0xD8CEC7;
};

// The window's record; empty for a null window, or when there is none and
// `create` is false. A lookup with `create` first sweeps the records whose
// Window was collected.
std::shared_ptr<GuiWindowState> findWindowState(void *window, bool create);

// Removes the window's record (only close does).
void removeWindowState(void *window);

// The record this thread found last, while its Window lives and it is not
// closed; empty otherwise. Takes no lock.
std::shared_ptr<GuiWindowState> cachedWindowState();

// Deletes the window's fonts (its default font and every cached one) and
// forgets their metrics: when the window closes and when its record goes.
void releaseWindowFonts(GuiWindowState &state);

// Repaint requests: they set flags and post at most one Repaint message a
// window; they never paint.
void postRepaintMessage(GuiWindowState &state);
void requestFullRepaint(GuiWindowState &state);
void requestWidgetRepaint(GuiWindowState &state, void *widget);

// The number of records in the registry (for tests).
std::size_t windowStateCount();

} // namespace zolv::runtime::gui::windows
