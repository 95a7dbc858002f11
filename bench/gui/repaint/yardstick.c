// The yardstick of repaint.zv: one 800 x 600 Xlib window and a shared-memory
// image; each frame clears the image to the window's background and fills
// the same 200 rectangles (a 20 x 10 grid of 40 x 60 cells, the colours of
// repaint.zv) into it, then puts it with XShmPutImage, waiting for the server
// (XSync) before the next frame writes.
// Prints the frames per second of 250 frames after 20 of warming up.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void fill(uint32_t *pixels, int stride, int x, int y, int w, int h, uint32_t color) {
  for (int row = y; row < y + h; ++row) {
    uint32_t *p = pixels + (size_t)row * stride + x;
    for (int i = 0; i < w; ++i) p[i] = color;
  }
}

int main(void) {
  Display *display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) return 1;
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 800, 600, 0, 0, 0xF0F0F0);
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  XMapRaised(display, window);
  XEvent event;
  do XNextEvent(display, &event); while (event.type != MapNotify && event.type != Expose);
  XShmSegmentInfo segment;
  XImage *image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  NULL, &segment, 800, 600);
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, NULL);
  uint32_t *pixels = (uint32_t *)image->data;
  const int stride = image->bytes_per_line / 4;
  GC gc = DefaultGC(display, screen);
  double start = 0;
  for (int frame = 0; frame < 270; ++frame) {
    if (frame == 20) start = now_ms();
    fill(pixels, stride, 0, 0, 800, 600, 0xF5F7FA);
    for (int i = 0; i < 200; ++i) {
      uint32_t color = (uint32_t)((i * 37) % 256) << 16 | (uint32_t)((i * 91) % 256) << 8 | (uint32_t)((i * 53) % 256);
      fill(pixels, stride, (i % 20) * 40, (i / 20) * 60, 40, 60, color);
    }
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, 800, 600, False);
    XSync(display, False);
  }
  double elapsed = now_ms() - start;
  printf("full %d fps\n", (int)(250.0 * 1000.0 / elapsed));
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
