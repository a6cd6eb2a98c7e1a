// Logs every region the GTK window is asked to redraw, one line per update:
// with the page drawn without a compositor these are the rectangles the web
// process painted for one frame (after its choice between the rectangles and
// their bounding box), which the X damage events only show as one extent.
//
//   cd tools/update-rects
//   cc -shared -fPIC -O2 $(pkg-config --cflags cairo) -o /tmp/update_rects.so update_rects.c -ldl
//   LD_PRELOAD=/tmp/update_rects.so UPDATE_RECTS_LOG=/tmp/rects.log <start the window>
//
// Each line: milliseconds on the monotonic clock, the number of rectangles,
// then x,y wxh of each.
#define _GNU_SOURCE
#include <cairo.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct _GtkWidget GtkWidget;

static double nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void gtk_widget_queue_draw_region(GtkWidget* widget, const cairo_region_t* region) {
  static void (*next)(GtkWidget*, const cairo_region_t*);
  if (!next)
    next = (void (*)(GtkWidget*, const cairo_region_t*))dlsym(RTLD_NEXT,
                                                              "gtk_widget_queue_draw_region");
  const char* path = getenv("UPDATE_RECTS_LOG");
  FILE* log = path ? fopen(path, "a") : NULL;
  if (log) {
    const int count = cairo_region_num_rectangles(region);
    fprintf(log, "%.1f %d", nowMs(), count);
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t rect;
      cairo_region_get_rectangle(region, i, &rect);
      fprintf(log, " %d,%d %dx%d", rect.x, rect.y, rect.width, rect.height);
    }
    fputc('\n', log);
    fclose(log);
  }
  next(widget, region);
}
