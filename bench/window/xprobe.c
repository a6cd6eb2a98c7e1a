// What the X screen shows of a window, timed from outside the program: the X
// server reports every change of the window's pixels (the Damage extension),
// so "shown" here means the new pixels have reached the screen, not that the
// page has asked for a frame.
//
//   xprobe click  WINDOW X Y  RX RY RW RH  TIMEOUT_MS  [RX RY RW RH ...]
//       Moves the pointer to X,Y in the window, lets its hover be drawn (300
//       ms), then clicks there (XTest: a real pointer press and release) and
//       prints, for each region RX,RY,RW,RH (window coordinates), the
//       milliseconds until its pixels first differ from what they were before
//       the click ("timeout" for a region that did not change), on one line.
//   xprobe frames WINDOW SECONDS [click X Y]
//       Counts the frames drawn into the window during SECONDS (changes that
//       arrive within 4 ms of each other count as one frame), optionally right
//       after a click at X,Y, and prints frames per second.
//
// Built by bench/window/run.mjs with: cc -O2 xprobe.c -lX11 -lXdamage -lXtst -lXfixes
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int damageBase;

// Waits up to `ms` for the next Damage event; 1 with `rect` filled, 0 on timeout.
static int nextDamage(Display* display, Damage damage, double untilMs, XRectangle* rect) {
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageBase + XDamageNotify) {
        XDamageNotifyEvent* notify = (XDamageNotifyEvent*)&event;
        *rect = notify->area;
        XDamageSubtract(display, damage, None, None);
        return 1;
      }
    }
    double left = untilMs - nowMs();
    if (left <= 0) return 0;
    int fd = ConnectionNumber(display);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval wait = {(long)(left / 1000), (long)((left - (long)(left / 1000) * 1000) * 1000)};
    if (select(fd + 1, &set, NULL, NULL, &wait) <= 0 && !XPending(display)) return 0;
  }
}

static void moveTo(Display* display, Window window, int x, int y) {
  int rootX, rootY;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XFlush(display);
}

static void press(Display* display) {
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

static void clickAt(Display* display, Window window, int x, int y) {
  moveTo(display, window, x, y);
  press(display);
}

static int sameImage(XImage* a, XImage* b) {
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++)
      if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return 0;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: xprobe click|frames WINDOW ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xprobe: cannot open the display\n");
    return 2;
  }
  int error;
  int major, minor, eventBase;
  if (!XDamageQueryExtension(display, &damageBase, &error) ||
      !XTestQueryExtension(display, &eventBase, &error, &major, &minor)) {
    fprintf(stderr, "xprobe: no Damage or XTest extension\n");
    return 2;
  }
  Window window = (Window)strtoul(argv[2], NULL, 0);
  // Motion first, so that the press below does not also count a pointer move.
  if (strcmp(argv[1], "click") == 0 && argc >= 10 && (argc - 10) % 4 == 0) {
    enum { kMostRegions = 4 };
    int x = atoi(argv[3]), y = atoi(argv[4]);
    double timeout = atof(argv[9]);
    int count = 1 + (argc - 10) / 4;
    if (count > kMostRegions) count = kMostRegions;
    int region[kMostRegions][4];
    XImage* before[kMostRegions];
    double shown[kMostRegions];
    // The pointer arrives first and its hover is drawn before the timing
    // starts: a hovered figure is drawn brighter, nameplate included.
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    moveTo(display, window, x, y);
    XRectangle rect;
    double settled = nowMs() + 300;
    while (nextDamage(display, damage, settled, &rect)) {
    }
    for (int i = 0; i < count; i++) {
      char** arg = i == 0 ? argv + 5 : argv + 10 + 4 * (i - 1);
      for (int k = 0; k < 4; k++) region[i][k] = atoi(arg[k]);
      before[i] = XGetImage(display, window, region[i][0], region[i][1], region[i][2], region[i][3],
                            AllPlanes, ZPixmap);
      shown[i] = -1;
    }
    XSync(display, False);
    while (nextDamage(display, damage, nowMs() + 1, &rect)) {
    }  // drop what was pending before the click
    double start = nowMs();
    press(display);
    int waiting = count;
    while (waiting > 0 && nextDamage(display, damage, start + timeout, &rect)) {
      for (int i = 0; i < count; i++) {
        const int* r = region[i];
        if (shown[i] >= 0 || rect.x >= r[0] + r[2] || rect.y >= r[1] + r[3] ||
            rect.x + rect.width <= r[0] || rect.y + rect.height <= r[1])
          continue;
        XImage* after = XGetImage(display, window, r[0], r[1], r[2], r[3], AllPlanes, ZPixmap);
        if (!sameImage(before[i], after)) {
          shown[i] = nowMs() - start;
          waiting -= 1;
        }
        XDestroyImage(after);
      }
    }
    for (int i = 0; i < count; i++) {
      if (shown[i] >= 0)
        printf(i ? " %.2f" : "%.2f", shown[i]);
      else
        printf(i ? " timeout" : "timeout");
      XDestroyImage(before[i]);
    }
    printf("\n");
    return waiting > 0 ? 1 : 0;
  }
  if (strcmp(argv[1], "frames") == 0) {
    double seconds = atof(argv[3]);
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    XRectangle rect;
    while (nextDamage(display, damage, nowMs() + 1, &rect)) {
    }
    if (argc >= 7 && strcmp(argv[4], "click") == 0)
      clickAt(display, window, atoi(argv[5]), atoi(argv[6]));
    double start = nowMs();
    double end = start + seconds * 1000;
    double last = -1e9;
    int frames = 0;
    while (nextDamage(display, damage, end, &rect)) {
      double at = nowMs();
      if (getenv("XPROBE_VERBOSE"))
        fprintf(stderr, "%.1f %d,%d %dx%d\n", at - start, rect.x, rect.y, rect.width, rect.height);
      if (at - last > 4) frames++;
      last = at;
    }
    printf("%.1f\n", frames / seconds);
    return 0;
  }
  fprintf(stderr, "xprobe: unknown command %s\n", argv[1]);
  return 2;
}
