/* A hostile neighbour on the desktop: windows that close while they are looked at,
 * and properties of every wrong shape. It ignores its own X errors (its windows are
 * meant to vanish) and runs until killed or until its time is up.
 *
 *   hostile_x_client race SECONDS          open and close windows as fast as it can,
 *                                          and plant ids of windows that do not exist
 *                                          in the root window's client lists
 *   hostile_x_client properties SECONDS    one window per case of the table below,
 *                                          kept open; garbage desktop settings
 *   hostile_x_client flood COUNT SECONDS   a stacking list of COUNT windows on the
 *                                          screen, as many unmapped and as many off it
 *   hostile_x_client stacking COUNT SECONDS  both root client lists name COUNT windows
 *                                          that exist; the front-most of them are on
 *                                          the screen, the rest unmapped
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int ignore_errors(Display *display, XErrorEvent *event) {
  (void)display;
  (void)event;
  return 0;
}

static Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

static void set32(Display *d, Window w, const char *name, Atom type, const unsigned long *values, int count) {
  XChangeProperty(d, w, atom(d, name), type, 32, PropModeReplace, (const unsigned char *)values, count);
}

static Window open_window(Display *d, int x, int y, unsigned w, unsigned h, const char *title) {
  Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, 0x406080);
  XSizeHints hints;
  memset(&hints, 0, sizeof hints);
  hints.flags = USPosition | PPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(d, window, &hints);
  XStoreName(d, window, title);
  return window;
}

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Windows opened and closed within a few milliseconds, some before the manager has
 * framed them, some right after; the root lists name windows that never existed. */
static void race(Display *d, double seconds) {
  const Window root = DefaultRootWindow(d);
  const unsigned long ghosts[] = {0x7ffffff0ul, 0x1ul, 0xfffffffful};
  const double end = now_seconds() + seconds;
  unsigned round = 0;
  while (now_seconds() < end) {
    Window batch[8];
    for (int i = 0; i < 8; ++i) {
      batch[i] = open_window(d, 50 + 40 * i, 60 + 30 * i, 300, 200, "hostile race");
      const unsigned long extents[] = {4, 4, 24, 4};
      set32(d, batch[i], "_NET_FRAME_EXTENTS", XA_CARDINAL, extents, 4);
      XMapWindow(d, batch[i]);
    }
    XFlush(d);
    usleep((round % 4) * 3000);
    for (int i = 0; i < 8; ++i) XDestroyWindow(d, batch[i]);
    if (round % 5 == 0) {
      set32(d, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, ghosts, 3);
      set32(d, root, "_NET_CLIENT_LIST", XA_WINDOW, ghosts, 3);
    }
    XFlush(d);
    ++round;
  }
  XSync(d, False);
  printf("race: %u rounds of 8 windows\n", round);
}

enum Kind { extents32, wrong_shape, dock_strut, desktop_number };

struct Case {
  const char *name;
  enum Kind kind;
  const char *property;
  Atom type;   /* 0: CARDINAL */
  int format;  /* for wrong_shape */
  int count;
  unsigned long values[12];
};

/* Each case on its own mapped window; the scan must skip or clamp that one value. */
static const struct Case CASES[] = {
    {"frame right 0xFFFFFFFF", extents32, "_NET_FRAME_EXTENTS", 0, 32, 4, {2, 0xfffffffful, 20, 2}},
    {"frame right and bottom 0x7FFFFFFF", extents32, "_NET_FRAME_EXTENTS", 0, 32, 4, {2, 0x7ffffffful, 20, 0x7ffffffful}},
    {"frame of three items", extents32, "_NET_FRAME_EXTENTS", 0, 32, 3, {2, 2, 20}},
    {"frame in 8-bit format", wrong_shape, "_NET_FRAME_EXTENTS", 0, 8, 4, {0}},
    {"frame of type STRING", wrong_shape, "_NET_FRAME_EXTENTS", XA_STRING, 32, 4, {0}},
    {"shadow wider than the window", extents32, "_GTK_FRAME_EXTENTS", 0, 32, 4, {400, 400, 400, 400}},
    {"state of type CARDINAL in 16-bit format", wrong_shape, "_NET_WM_STATE", 0, 16, 6, {0}},
    {"window type of type INTEGER", wrong_shape, "_NET_WM_WINDOW_TYPE", XA_INTEGER, 32, 2, {0}},
    {"pid of type STRING", wrong_shape, "_NET_WM_PID", XA_STRING, 8, 5, {0}},
    {"desktop 12345", desktop_number, "_NET_WM_DESKTOP", 0, 32, 1, {12345}},
    {"desktop 0xFFFFFFFF (every desktop)", desktop_number, "_NET_WM_DESKTOP", 0, 32, 1, {0xfffffffful}},
    {"dock strut of 0xFFFFFFFF everywhere", dock_strut, "_NET_WM_STRUT_PARTIAL", 0, 32, 12,
     {0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful,
      0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful, 0xfffffffful}},
    {"dock strut of negative depths", dock_strut, "_NET_WM_STRUT_PARTIAL", 0, 32, 12,
     {0x80000000ul, 0, 0xffffff00ul, 0, 0, 100, 0, 0, 0, 0, 0, 0}},
    {"dock strut of five items", dock_strut, "_NET_WM_STRUT", 0, 32, 5, {10, 10, 10, 10, 10}},
};

static void properties(Display *d, double seconds) {
  const Window root = DefaultRootWindow(d);
  const size_t count = sizeof CASES / sizeof CASES[0];
  for (size_t i = 0; i < count; ++i) {
    const struct Case *c = &CASES[i];
    const int x = 60 + (int)(i % 5) * 220;
    const int y = 80 + (int)(i / 5) * 200;
    Window w = open_window(d, x, y, 180, 140, c->name);
    const Atom type = c->type != 0 ? c->type : XA_CARDINAL;
    if (c->kind == wrong_shape) {
      static const unsigned char junk[64] = "not a list of numbers at all, at all, at all";
      XChangeProperty(d, w, atom(d, c->property), type, c->format, PropModeReplace, junk, c->count);
    } else {
      if (c->kind == dock_strut) {
        const unsigned long dock = atom(d, "_NET_WM_WINDOW_TYPE_DOCK");
        set32(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, &dock, 1);
      }
      set32(d, w, c->property, type, c->values, c->count);
    }
    XMapWindow(d, w);
    printf("case: %s (window 0x%lx)\n", c->name, w);
  }
  /* Desktop settings as a settings daemon gone wrong would publish them. */
  const char *resources[] = {"Xft.dpi:\t1e300\n", "Xft.dpi:\tnan\n", "Xft.dpi:\t-96\n", "Xft.dpi:\t1e9\n",
                             "Xft.dpi:\tninety-six\n"};
  const size_t settings = sizeof resources / sizeof resources[0];
  XFlush(d);
  const double end = now_seconds() + seconds;
  for (size_t round = 0; now_seconds() < end; ++round) {
    const char *text = resources[round % settings];
    XChangeProperty(d, root, atom(d, "RESOURCE_MANAGER"), XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)text, (int)strlen(text));
    XFlush(d);
    sleep(1);
  }
  XDeleteProperty(d, root, atom(d, "RESOURCE_MANAGER"));
  XSync(d, False);
}

/* Windows the manager never sees (override-redirect), listed in the root window's
 * stacking list as if it managed them all: mapped on the screen, unmapped, and mapped
 * far off the screen. The manager rewrites the list whenever one of its own windows
 * changes (other tests share the desktop), so the list is put back at once. */
static Window flood_window(Display *d, int x, int y, int map) {
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.override_redirect = True;
  attributes.background_pixel = 0x406080;
  Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, 200, 120, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attributes);
  if (map) XMapWindow(d, w);
  return w;
}

/* How many windows the root window's stacking list names now. */
static unsigned long listed_count(Display *d, Atom stacking) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char *data = NULL;
  if (XGetWindowProperty(d, DefaultRootWindow(d), stacking, 0, 0, False, XA_WINDOW, &type, &format, &items,
                         &bytes_after, &data) != Success) {
    return 0;
  }
  if (data != NULL) XFree(data);
  return bytes_after / 4;
}

static void flood(Display *d, int count, double seconds) {
  const int width = DisplayWidth(d, DefaultScreen(d));
  unsigned long *list = calloc((size_t)count * 3, sizeof *list);
  if (list == NULL) return;
  for (int i = 0; i < count; ++i) {
    list[3 * i] = flood_window(d, 20, 20, 0);
    list[3 * i + 1] = flood_window(d, -30000, -30000, 1);
    list[3 * i + 2] = flood_window(d, 10 + (i * 7) % (width - 300), 40 + (i * 3) % 400, 1);
  }
  const Atom stacking = atom(d, "_NET_CLIENT_LIST_STACKING");
  XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
  set32(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, list, count * 3);
  XSync(d, False);
  printf("flood: %d windows of each kind\n", count);
  const double end = now_seconds() + seconds;
  while (now_seconds() < end) {
    int rewritten = 0;
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == stacking) rewritten = 1;
    }
    if (rewritten && listed_count(d, stacking) != (unsigned long)count * 3) {
      set32(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, list, count * 3);
      XSync(d, False);
    }
    usleep(2000);
  }
  free(list);
}

/* A list as long as the lists a hostile or broken client can publish: every entry a
 * window that exists, so that a scan walking the whole list would pay for each one. The
 * front-most are mapped on the screen (they pass every test of the scan); the rest are
 * children of one unmapped window, where a compositor does not track them. More are on
 * the screen than the scan looks at, so every entry it considers is one of them. Both
 * client lists are put back whenever the manager rewrites them. */
enum { STACKING_ON_SCREEN = 512 };

static Window listed_window(Display *d, Window parent, int x, int y, int map) {
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.override_redirect = True;
  attributes.background_pixel = 0x406080;
  Window w = XCreateWindow(d, parent, x, y, 200, 120, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attributes);
  if (map) XMapWindow(d, w);
  return w;
}

static void put_back_lists(Display *d, const unsigned long *list, int count) {
  set32(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, list, count);
  set32(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, list, count);
  XSync(d, False);
}

static void stacking_flood(Display *d, int count, double seconds) {
  if (count <= 0) return;
  const int width = DisplayWidth(d, DefaultScreen(d));
  const int height = DisplayHeight(d, DefaultScreen(d));
  const int spread_x = width > 400 ? width - 200 : 200;
  const int spread_y = height > 240 ? height - 120 : 120;
  unsigned long *list = calloc((size_t)count, sizeof *list);
  if (list == NULL) return;
  const Window hidden = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    const int on_screen = i >= count - STACKING_ON_SCREEN;
    list[i] = listed_window(d, on_screen ? DefaultRootWindow(d) : hidden, (i * 13) % spread_x, (i * 7) % spread_y,
                            on_screen);
  }
  const Atom stacking = atom(d, "_NET_CLIENT_LIST_STACKING");
  const Atom clients = atom(d, "_NET_CLIENT_LIST");
  XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
  put_back_lists(d, list, count);
  printf("stacking: %d windows listed, %d of them on the screen\n", count,
         count < STACKING_ON_SCREEN ? count : STACKING_ON_SCREEN);
  const double end = now_seconds() + seconds;
  while (now_seconds() < end) {
    int rewritten = 0;
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == PropertyNotify && (event.xproperty.atom == stacking || event.xproperty.atom == clients)) {
        rewritten = 1;
      }
    }
    if (rewritten &&
        (listed_count(d, stacking) != (unsigned long)count || listed_count(d, clients) != (unsigned long)count)) {
      put_back_lists(d, list, count);
    }
    usleep(2000);
  }
  free(list);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s race|properties SECONDS | flood COUNT SECONDS\n", argv[0]);
    return 2;
  }
  Display *d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "hostile_x_client: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (strcmp(argv[1], "race") == 0) {
    race(d, atof(argv[2]));
  } else if (strcmp(argv[1], "properties") == 0) {
    properties(d, atof(argv[2]));
  } else if (strcmp(argv[1], "flood") == 0 && argc >= 4) {
    flood(d, atoi(argv[2]), atof(argv[3]));
  } else if (strcmp(argv[1], "stacking") == 0 && argc >= 4) {
    stacking_flood(d, atoi(argv[2]), atof(argv[3]));
  } else {
    fprintf(stderr, "hostile_x_client: unknown mode %s\n", argv[1]);
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}
