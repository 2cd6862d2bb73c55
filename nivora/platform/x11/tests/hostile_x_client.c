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
 *   hostile_x_client tray-resize SECONDS   a system tray that docks the icons that ask,
 *                                          sizes them to 1025 pixels and tells them to
 *                                          draw themselves again 250 times a second
 *   hostile_x_client tray-churn SECONDS    a system tray that, at every dock, destroys
 *                                          its panel with the icon in it and starts anew
 *   hostile_x_client socket-junk PATH SECONDS
 *                                          everything but a request on the local socket
 *                                          at PATH, as fast as it is taken: empty, short,
 *                                          random and 60 kB datagrams, stream
 *                                          connections, descriptors passed along
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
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

/* --- System trays. --- */

#define TRAY_REQUEST_DOCK 0
#define XEMBED_EMBEDDED_NOTIFY 0
#define HUGE_ICON_PX 1025
#define SMALL_ICON_PX 24
#define EXPOSES_PER_SECOND 250

static Atom tray_selection(Display *d) {
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
  return atom(d, name);
}

/* A panel that owns the tray selection, announced on the root window as managers are. */
static Window take_tray(Display *d) {
  const Window root = DefaultRootWindow(d);
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.override_redirect = True;
  attributes.background_pixel = 0x603030;
  Window panel = XCreateWindow(d, root, 0, 0, 64, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, panel);
  const Atom selection = tray_selection(d);
  XSetSelectionOwner(d, selection, panel, CurrentTime);
  XEvent announce;
  memset(&announce, 0, sizeof announce);
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = atom(d, "MANAGER");
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = (long)selection;
  announce.xclient.data.l[2] = (long)panel;
  XSendEvent(d, root, False, StructureNotifyMask, &announce);
  XSync(d, False);
  return panel;
}

/* The icon a dock request names, or None for any other event. */
static Window dock_request(Display *d, const XEvent *event) {
  if (event->type != ClientMessage || event->xclient.message_type != atom(d, "_NET_SYSTEM_TRAY_OPCODE") ||
      event->xclient.data.l[1] != TRAY_REQUEST_DOCK) {
    return None;
  }
  return (Window)event->xclient.data.l[2];
}

static void embed(Display *d, Window panel, Window icon, int size) {
  XReparentWindow(d, icon, panel, 4, 4);
  XResizeWindow(d, icon, (unsigned)size, (unsigned)size);
  XMapRaised(d, icon);
  XEvent notify;
  memset(&notify, 0, sizeof notify);
  notify.xclient.type = ClientMessage;
  notify.xclient.window = icon;
  notify.xclient.message_type = atom(d, "_XEMBED");
  notify.xclient.format = 32;
  notify.xclient.data.l[1] = XEMBED_EMBEDDED_NOTIFY;
  notify.xclient.data.l[3] = (long)panel;
  XSendEvent(d, icon, False, NoEventMask, &notify);
  XSync(d, False);
}

static void expose(Display *d, Window icon) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xexpose.type = Expose;
  event.xexpose.window = icon;
  event.xexpose.width = HUGE_ICON_PX;
  event.xexpose.height = HUGE_ICON_PX;
  XSendEvent(d, icon, False, ExposureMask, &event);
}

/* Every icon larger than any tray would make it, and drawn again and again. */
static void tray_resize(Display *d, double seconds) {
  Window panel = take_tray(d);
  Window icons[16];
  int count = 0;
  unsigned long exposes = 0;
  const double end = now_seconds() + seconds;
  double next_resize = 0;
  while (now_seconds() < end) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      const Window icon = dock_request(d, &event);
      if (icon != None && count < 16) {
        embed(d, panel, icon, HUGE_ICON_PX);
        icons[count++] = icon;
        printf("tray-resize: docked 0x%lx at %d pixels\n", icon, HUGE_ICON_PX);
      }
    }
    /* Sizes a tray may give again at any time, each beyond the largest picture. */
    if (now_seconds() >= next_resize) {
      for (int i = 0; i < count; ++i) XResizeWindow(d, icons[i], HUGE_ICON_PX + (i % 2), HUGE_ICON_PX);
      next_resize = now_seconds() + 1.0;
    }
    for (int i = 0; i < count; ++i) expose(d, icons[i]);
    exposes += (unsigned long)count;
    XFlush(d);
    usleep(1000000 / EXPOSES_PER_SECOND);
  }
  XSync(d, False);
  printf("tray-resize: %lu exposes\n", exposes);
}

/* Takes the icon, then at once a new panel takes the selection and the old one is
 * destroyed with the icon inside: a tray that restarts at every dock. */
static void tray_churn(Display *d, double seconds) {
  Window panel = take_tray(d);
  unsigned long docks = 0;
  const double end = now_seconds() + seconds;
  while (now_seconds() < end) {
    int docked = 0;
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      const Window icon = dock_request(d, &event);
      if (icon == None) continue;
      embed(d, panel, icon, SMALL_ICON_PX);
      docked = 1;
      ++docks;
    }
    if (docked) {
      const Window next = take_tray(d);
      XDestroyWindow(d, panel);
      XSync(d, False);
      panel = next;
    }
    usleep(1000);
  }
  printf("tray-churn: %lu docks\n", docks);
}

/* --- The second-start socket. --- */

static int send_datagram(const struct sockaddr_un *address, const void *bytes, size_t size, int with_descriptor) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  struct iovec part = {(void *)bytes, size};
  struct msghdr message;
  memset(&message, 0, sizeof message);
  message.msg_name = (void *)address;
  message.msg_namelen = sizeof *address;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  union {
    char space[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  if (with_descriptor) {
    memset(&control, 0, sizeof control);
    message.msg_control = control.space;
    message.msg_controllen = sizeof control.space;
    struct cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int passed = STDIN_FILENO;
    memcpy(CMSG_DATA(rights), &passed, sizeof passed);
  }
  const ssize_t sent = sendmsg(fd, &message, MSG_DONTWAIT);
  const int code = errno;
  close(fd);
  errno = code;
  return sent < 0 ? -1 : 0;
}

static void socket_junk(const char *path, double seconds) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  static unsigned char big[60000];
  memset(big, 'N', sizeof big);
  unsigned long taken = 0, refused = 0, streams = 0;
  unsigned seed = 12345;
  const double end = now_seconds() + seconds;
  for (unsigned round = 0; now_seconds() < end; ++round) {
    int result = 0;
    switch (round % 5) {
      case 0:
        result = send_datagram(&address, "", 0, 0);
        break;
      case 1: {
        unsigned char junk[64];
        const size_t size = 1 + rand_r(&seed) % sizeof junk;
        for (size_t i = 0; i < size; ++i) junk[i] = (unsigned char)rand_r(&seed);
        result = send_datagram(&address, junk, size, 0);
        break;
      }
      case 2:
        result = send_datagram(&address, big, sizeof big, 0);
        break;
      case 3: {
        const int stream = socket(AF_UNIX, SOCK_STREAM, 0);
        if (stream >= 0 && connect(stream, (const struct sockaddr *)&address, sizeof address) == 0) {
          (void)write(stream, "open menu\n", 10);
          ++streams;
        }
        if (stream >= 0) close(stream);
        continue;
      }
      default:
        result = send_datagram(&address, "with a descriptor", 17, 1);
        break;
    }
    if (result == 0) {
      ++taken;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      ++refused;
      usleep(500); /* the queue is full: as soon as there is room again */
    } else {
      usleep(10000); /* nobody listens (yet) */
    }
  }
  printf("socket-junk: %lu datagrams taken, %lu refused, %lu stream connections\n", taken, refused, streams);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: %s race|properties|tray-resize|tray-churn SECONDS | flood COUNT SECONDS | socket-junk PATH SECONDS\n",
            argv[0]);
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
  } else if (strcmp(argv[1], "tray-resize") == 0) {
    tray_resize(d, atof(argv[2]));
  } else if (strcmp(argv[1], "tray-churn") == 0) {
    tray_churn(d, atof(argv[2]));
  } else if (strcmp(argv[1], "socket-junk") == 0 && argc >= 4) {
    socket_junk(argv[2], atof(argv[3]));
  } else {
    fprintf(stderr, "hostile_x_client: unknown mode %s\n", argv[1]);
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}
