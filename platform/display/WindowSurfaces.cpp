#include "platform/display/WindowSurfaces.h"

#include "platform/display/DisplayX11.h"

#include <X11/Xutil.h>
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace zolv::platform::display {

struct NativeSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The pixels the caller draws: the image's own memory when the visual
  // takes blue, green, red, alpha bytes as they are, else a buffer of ours
  // converted into the image at each copy.
  std::uint8_t *pixels = nullptr;
  std::unique_ptr<std::uint8_t[]> ownPixels;
  XImage *image = nullptr;
  bool direct = false;
  bool shared = false;
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
  XShmSegmentInfo segment{};
#endif
};

namespace {

// The default visual holds 32-bit pixels 0x00RRGGBB in the server's byte
// order, which on a little-endian client is blue, green, red, pad.
bool visualTakesOurBytes(Display *display, const XImage *image) {
  Visual *visual = DefaultVisual(display, DefaultScreen(display));
  if (visual == nullptr || visual->c_class != TrueColor) return false;
  const std::uint16_t probe = 1;
  const bool littleEndian = *reinterpret_cast<const std::uint8_t *>(&probe) == 1;
  return visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
         image->bits_per_pixel == 32 && image->bytes_per_line == image->width * 4 &&
         (image->byte_order == LSBFirst) == littleEndian;
}

#if defined(ZOLV_DISPLAY_HAVE_XEXT)
std::mutex attachMutex;
bool attachFailed = false;

int onAttachError(Display *, XErrorEvent *) {
  attachFailed = true;
  return 0;
}

// An image in a shared segment, attached by the server; false (nothing
// left behind) when the server cannot reach the segment (a remote display).
bool makeSharedImage(Display *display, NativeSurface &surface) {
  if (std::getenv("ZOLV_X11_NO_SHM") != nullptr) return false;
  // Without libXext the table has no MIT-SHM: the plain image serves.
  if (x11().XShmQueryExtension == nullptr || !x11().XShmQueryExtension(display)) return false;
  const int screen = DefaultScreen(display);
  XImage *image = x11().XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                        nullptr, &surface.segment, static_cast<unsigned>(surface.width),
                                        static_cast<unsigned>(surface.height));
  if (image == nullptr) return false;
  if (!visualTakesOurBytes(display, image)) {
    XDestroyImage(image);
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  surface.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (surface.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  void *memory = shmat(surface.segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void *>(-1)) {
    shmctl(surface.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  surface.segment.shmaddr = image->data = static_cast<char *>(memory);
  surface.segment.readOnly = False;
  bool attached = false;
  {
    std::lock_guard<std::mutex> lock(attachMutex);
    attachFailed = false;
    x11().XSync(display, False);
    auto previous = x11().XSetErrorHandler(onAttachError);
    attached = x11().XShmAttach(display, &surface.segment) != 0;
    x11().XSync(display, False);
    x11().XSetErrorHandler(previous);
    attached = attached && !attachFailed;
  }
  // The segment goes when the last of the server and this process lets go.
  shmctl(surface.segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(memory);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  surface.image = image;
  surface.pixels = reinterpret_cast<std::uint8_t *>(memory);
  surface.direct = true;
  surface.shared = true;
  return true;
}
#endif

bool makePlainImage(Display *display, NativeSurface &surface) {
  const int screen = DefaultScreen(display);
  XImage *image =
      x11().XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(surface.width), static_cast<unsigned>(surface.height), 32, 0);
  if (image == nullptr) return false;
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  image->data = static_cast<char *>(std::calloc(bytes, 1));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return false;
  }
  surface.image = image;
  surface.direct = visualTakesOurBytes(display, image);
  if (surface.direct) {
    surface.pixels = reinterpret_cast<std::uint8_t *>(image->data);
    return true;
  }
  const std::size_t ours = static_cast<std::size_t>(surface.width) * static_cast<std::size_t>(surface.height) * 4;
  surface.ownPixels.reset(new (std::nothrow) std::uint8_t[ours]());
  if (!surface.ownPixels) {
    XDestroyImage(image);
    surface.image = nullptr;
    return false;
  }
  surface.pixels = surface.ownPixels.get();
  return true;
}

// Our bytes of the area into an image of another visual.
void convertArea(NativeSurface &surface, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  Visual *visual = DefaultVisual(x11Display(), DefaultScreen(x11Display()));
  const auto place = [](unsigned long mask, unsigned value) -> unsigned long {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
  };
  for (std::int32_t row = y; row < y + height; ++row) {
    const std::uint8_t *source = surface.pixels + (static_cast<std::size_t>(row) * surface.width + x) * 4;
    for (std::int32_t column = x; column < x + width; ++column, source += 4) {
      const unsigned long pixel = place(visual->blue_mask, source[0]) | place(visual->green_mask, source[1]) |
                                  place(visual->red_mask, source[2]);
      XPutPixel(surface.image, column, row, pixel);
    }
  }
}

struct PendingScan {
  Window window = 0;
  bool found = false;
};

// Looks at every queued event and takes none.
Bool noteInput(Display *, XEvent *event, XPointer argument) {
  auto *scan = reinterpret_cast<PendingScan *>(argument);
  if ((event->type == KeyPress || event->type == MotionNotify) && event->xany.window == scan->window)
    scan->found = true;
  return False;
}

} // namespace

NativeSurface *createNativeSurface(std::int32_t width, std::int32_t height) {
  Display *display = x11Display();
  if (display == nullptr || width < 1 || height < 1) return nullptr;
  auto surface = std::unique_ptr<NativeSurface>(new (std::nothrow) NativeSurface());
  if (!surface) return nullptr;
  surface->width = width;
  surface->height = height;
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
  if (makeSharedImage(display, *surface)) return surface.release();
#endif
  if (!makePlainImage(display, *surface)) return nullptr;
  return surface.release();
}

void destroyNativeSurface(NativeSurface *surface) {
  if (surface == nullptr) return;
  Display *display = x11Display();
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
  if (surface->shared) {
    if (display != nullptr) {
      x11().XShmDetach(display, &surface->segment);
      x11().XSync(display, False);
    }
    shmdt(surface->segment.shmaddr);
    surface->image->data = nullptr;
  }
#endif
  if (surface->image != nullptr) XDestroyImage(surface->image);  // frees the plain image's data
  (void)display;
  delete surface;
}

std::uint8_t *nativeSurfacePixels(NativeSurface *surface) { return surface == nullptr ? nullptr : surface->pixels; }

bool nativeSurfaceIsShared(const NativeSurface *surface) { return surface != nullptr && surface->shared; }

bool putNativeSurface(NativeWindowId window, NativeSurface *surface, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height) {
  Display *display = x11Display();
  if (display == nullptr || window == 0 || surface == nullptr || surface->image == nullptr) return false;
  const std::int32_t left = std::max(x, 0);
  const std::int32_t top = std::max(y, 0);
  const std::int32_t right = std::min(x + width, surface->width);
  const std::int32_t bottom = std::min(y + height, surface->height);
  if (right <= left || bottom <= top) return false;
  const auto w = static_cast<unsigned>(right - left);
  const auto h = static_cast<unsigned>(bottom - top);
  GC gc = DefaultGC(display, DefaultScreen(display));
  if (!surface->direct) convertArea(*surface, left, top, right - left, bottom - top);
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
  if (surface->shared) {
    x11().XShmPutImage(display, static_cast<Window>(window), gc, surface->image, left, top, left, top, w, h, False);
    // The server reads the shared pixels while it handles the request: the
    // next paint may only write them after this round trip.
    x11().XSync(display, False);
    return true;
  }
#endif
  x11().XPutImage(display, static_cast<Window>(window), gc, surface->image, left, top, left, top, w, h);
  // A flush only hands the request to the socket: another client may read
  // the window before the server took it. The paint is done when the server
  // holds the pixels, as with shared memory.
  x11().XSync(display, False);
  return true;
}

bool inputPendingFor(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  if (x11().XPending(display) <= 0) return false;
  PendingScan scan{static_cast<Window>(window), false};
  XEvent event;
  (void)x11().XCheckIfEvent(display, &event, noteInput, reinterpret_cast<XPointer>(&scan));
  return scan.found;
}

} // namespace zolv::platform::display
