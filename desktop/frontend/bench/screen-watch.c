// The window bench's eyes and fingers on the X server (built and run by window-bench.mjs, not a
// part of the program). It waits for the mapped top-level window named by its first argument,
// then watches rectangles of it, given as "x0,y0,x1,y1" with x as fractions of the window's
// width and y in pixels from its top, grabbing them as fast as the server answers. Times are
// CLOCK_MONOTONIC milliseconds, the clock of Node's process.hrtime. Lines written:
//   window MS ID WIDTH HEIGHT      the window is mapped
//   frame MS INK HASH [INK HASH]   a rectangle changed: per rectangle, the pixels unlike its
//                                  top-left one, and a hash of all its pixels
//   sent MS                        a key asked for on standard input went out
// Standard input takes "key KEYSYM" (pressed and released through XTest) and "quit".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRects = 8 };

static double nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static Window findWindow(Display* dpy, Window parent, const char* name) {
  Window root, up, *children = NULL;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; i++) {
    XWindowAttributes a;
    char* title = NULL;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
        XFetchName(dpy, children[i], &title) && title) {
      if (strcmp(title, name) == 0) found = children[i];
    }
    if (title) XFree(title);
  }
  if (children) XFree(children);
  return found;
}

static int ignoreErrors(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc - 2 > kMaxRects) {
    fprintf(stderr, "usage: screen-watch TITLE x0,y0,x1,y1 ...\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "screen-watch: no display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  setvbuf(stdout, NULL, _IOLBF, 0);
  Window win = 0;
  while (!(win = findWindow(dpy, DefaultRootWindow(dpy), argv[1]))) usleep(2000);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, win, &a);
  printf("window %.3f %lu %d %d\n", nowMs(), (unsigned long)win, a.width, a.height);

  int n = argc - 2;
  int rx[kMaxRects], ry[kMaxRects], rw[kMaxRects], rh[kMaxRects];
  for (int i = 0; i < n; i++) {
    double x0, y0, x1, y1;
    if (sscanf(argv[i + 2], "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1) != 4) return 2;
    rx[i] = (int)(x0 * a.width);
    ry[i] = (int)y0;
    rw[i] = (int)((x1 - x0) * a.width);
    rh[i] = (int)(y1 - y0);
  }
  long ink[kMaxRects];
  uint64_t hash[kMaxRects];
  for (int i = 0; i < n; i++) ink[i] = -1, hash[i] = 0;

  char line[256];
  for (;;) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      if (!fgets(line, sizeof line, stdin) || strncmp(line, "quit", 4) == 0) break;
      char sym[64];
      if (sscanf(line, "key %63s", sym) == 1) {
        KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(sym));
        if (code) {
          XTestFakeKeyEvent(dpy, code, True, 0);
          XTestFakeKeyEvent(dpy, code, False, 0);
          XFlush(dpy);
        }
        printf("sent %.3f\n", nowMs());
      }
    }
    int changed = 0;
    for (int i = 0; i < n; i++) {
      XImage* img =
          XGetImage(dpy, win, rx[i], ry[i], (unsigned)rw[i], (unsigned)rh[i], AllPlanes, ZPixmap);
      if (!img) continue;
      unsigned long first = XGetPixel(img, 0, 0);
      long count = 0;
      uint64_t h = 1469598103934665603ull;
      for (int y = 0; y < rh[i]; y++) {
        for (int x = 0; x < rw[i]; x++) {
          unsigned long px = XGetPixel(img, x, y);
          count += px != first;
          h = (h ^ px) * 1099511628211ull;
        }
      }
      XDestroyImage(img);
      if (count != ink[i] || h != hash[i]) changed = 1;
      ink[i] = count;
      hash[i] = h;
    }
    if (changed) {
      printf("frame %.3f", nowMs());
      for (int i = 0; i < n; i++) printf(" %ld %016llx", ink[i], (unsigned long long)hash[i]);
      printf("\n");
    }
    usleep(1000);
  }
  XCloseDisplay(dpy);
  return 0;
}
