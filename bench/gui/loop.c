// The yardstick of loop.zv: one Xlib window, a loop on poll() over the
// connection and an eventfd, 10,000 repaint requests from a second thread
// (merged while one is pending, as the GUI natives merge them) and 1,000
// ticks of a 1 ms timer on CLOCK_MONOTONIC.
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

// A second thread raises a flag and writes to the eventfd, while the main thread sleeps in poll,
// counts timer ticks and clears the window when the flag is up. The atomics carry all state
// between the two: requests start once the window is mapped, and the loop ends after both 1,000
// ticks and the last request.
static int wake;
static atomic_bool posted;
static atomic_bool visible;
static atomic_bool done;

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void *poster(void *unused) {
  (void)unused;
  while (!atomic_load(&visible)) usleep(1000);
  for (int i = 0; i < 10000; ++i) {
    // Only the request that turns the flag from 0 to 1 writes; later ones merge into it until the
    // main loop clears it.
    if (!atomic_exchange(&posted, 1)) {
      uint64_t one = 1;
      if (write(wake, &one, sizeof one) < 0) return NULL;
    }
  }
  atomic_store(&done, 1);
  return NULL;
}

int main(void) {
  XInitThreads();
  Display *display = XOpenDisplay(NULL);
  if (!display) return 1;
  wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0xEBEBEB);
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  XMapRaised(display, window);
  XFlush(display);
  pthread_t thread;
  pthread_create(&thread, NULL, poster, NULL);
  const int64_t period = 1000000;
  int64_t due = now_ns() + period;
  int ticks = 0;
  int repaints = 0;
  for (;;) {
    int64_t now = now_ns();
    if (due <= now) {
      // Skips missed periods and keeps the phase: 2.5 ms late moves due by 3 ms and counts one
      // tick.
      due += ((now - due) / period + 1) * period;
      if (++ticks >= 1000 && atomic_load(&done)) break;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) atomic_store(&visible, 1);
    }
    uint64_t count;
    if (read(wake, &count, sizeof count) > 0 || atomic_load(&posted)) {
      if (atomic_exchange(&posted, 0)) {
        XClearWindow(display, window);
        ++repaints;
      }
    }
    XFlush(display);
    now = now_ns();
    // Rounds up, so 0.3 ms left waits 1 ms; rounding down would give 0 and spin until due.
    int timeout = due <= now ? 0 : (int)((due - now + 999999) / 1000000);
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
    poll(fds, 2, timeout);
  }
  pthread_join(thread, NULL);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  printf("%d\n", ticks);
  return repaints > 0 ? 0 : 1;
}
