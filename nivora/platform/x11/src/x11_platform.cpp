#include "nivora/platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/app/layer_window.h"
#include "nivora/platform/x11/desktop_entry.h"
#include "nivora/platform/x11/geometry.h"
#include "nivora/platform/x11/property_decode.h"
#include "nivora/platform/x11/window_scan.h"
#include "layer_stacking.h"
#include "session_lock.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
constexpr double DEFAULT_CORNER_RADIUS = 10.0;
// RESOURCE_MANAGER holds a few KiB of settings; more than this is not read.
constexpr std::uint32_t MAX_RESOURCES_BYTES = 256 * 1024;
// A desktop's XSETTINGS hold a few dozen entries, a few KiB.
constexpr std::uint32_t MAX_XSETTINGS_BYTES = 256 * 1024;

class X11LayerWindow final : public app::LayerWindow {
public:
  X11LayerWindow(Display* display, Window window, Colormap colormap,
                 std::shared_ptr<std::set<unsigned long>> registry)
      : display_(display), window_(window), colormap_(colormap), registry_(std::move(registry)) {
    registry_->insert(window_);
  }
  ~X11LayerWindow() override {
    registry_->erase(window_);
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    XFlush(display_);
  }
  std::uint64_t id() const override { return window_; }
  render::gpu::SurfaceSource surface_source() const override {
    render::gpu::SurfaceSource source;
    source.kind = render::gpu::SurfaceSource::Kind::x11;
    source.x11_display = display_;
    source.x11_window = window_;
    return source;
  }
  Window window() const { return window_; }

private:
  Display* display_;
  Window window_;
  Colormap colormap_;
  std::shared_ptr<std::set<unsigned long>> registry_;
};

std::string atom_name(Display* display, Atom atom) {
  char* name = XGetAtomName(display, atom);
  std::string text = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return text;
}

std::string hex_name(unsigned long value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// xcb replies and errors are malloc'ed.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A reply, or nothing when the request failed (the window closed in between).
template <typename T, typename Cookie, typename Fetch>
Reply<T> checked_reply(xcb_connection_t* c, Cookie cookie, Fetch fetch) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(fetch(c, cookie, &error));
  std::free(error);
  return reply;
}

// The root's children bottom to top; empty when the server does not answer.
std::vector<xcb_window_t> children_of_root(xcb_connection_t* c, xcb_window_t root) {
  auto tree = checked_reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, root), xcb_query_tree_reply);
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

// Which of `children` are shown override-redirect windows on the screen: other
// programs' menus, tooltips, notifications and lock screens. One round trip for all of
// them (and one more for the shown ones' places). A popup kept off the screen hides
// nothing and is no reason to move the layers.
std::set<xcb_window_t> shown_popups(xcb_connection_t* c, const std::vector<xcb_window_t>& children, double root_w,
                                    double root_h) {
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  asked.reserve(children.size());
  for (xcb_window_t child : children) asked.push_back(xcb_get_window_attributes(c, child));
  std::vector<xcb_window_t> shown;
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto attributes = checked_reply<xcb_get_window_attributes_reply_t>(c, asked[i], xcb_get_window_attributes_reply);
    if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      shown.push_back(children[i]);
    }
  }
  std::vector<xcb_get_geometry_cookie_t> places;
  places.reserve(shown.size());
  for (xcb_window_t popup : shown) places.push_back(xcb_get_geometry(c, popup));
  std::set<xcb_window_t> popups;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto g = checked_reply<xcb_get_geometry_reply_t>(c, places[i], xcb_get_geometry_reply);
    if (g && g->x < root_w && g->y < root_h && g->x + g->width + 2 * g->border_width > 0 &&
        g->y + g->height + 2 * g->border_width > 0) {
      popups.insert(shown[i]);
    }
  }
  return popups;
}

std::string read_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

X11Platform::X11Platform(Connection& connection, X11PlatformOptions options)
    : x_(connection), options_(std::move(options)), lock_(std::make_unique<SessionLock>(LOGIND_LOCKED_HINT)),
      screen_saver_service_(std::make_unique<SessionLock>(SCREEN_SAVER_ACTIVE)) {
  Display* d = x_.display();
  XWindowAttributes root{};
  const long mask = XGetWindowAttributes(d, x_.root(), &root) ? root.your_event_mask : NoEventMask;
  // The screen's size (StructureNotify), the settings, work area and lists on it, and
  // its children's restacking (SubstructureNotify), which managers do without always
  // changing the stacking list.
  XSelectInput(d, x_.root(), mask | StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
  int error_base = 0;
  if (XRRQueryExtension(d, &randr_event_base_, &error_base)) {
    XRRSelectInput(d, x_.root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  compositor_selection_ = x_.atom(("_NET_WM_CM_S" + std::to_string(x_.screen())).c_str());
  if (XFixesQueryExtension(d, &xfixes_event_base_, &error_base)) {
    XFixesSelectSelectionInput(d, x_.root(), compositor_selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  xsettings_selection_ = x_.atom(("_XSETTINGS_S" + std::to_string(x_.screen())).c_str());
  int saver_event_base = 0;
  screen_saver_extension_ = XScreenSaverQueryExtension(d, &saver_event_base, &error_base) != 0;
  compositor_ = x_.compositor_running();
  if (!compositor_) {
    log::warn(LOG_TARGET, "sem compositor (_NET_WM_CM_S{}): nada é desenhado até um começar", x_.screen());
  }
  x_.set_observer(this, [this](XEvent& event) { return on_event(event); });
}

X11Platform::~X11Platform() { x_.remove_observer(this); }

bool X11Platform::on_event(XEvent& event) {
  const bool layout = layout_event(event);
  if (stacking_event(event)) stacking_dirty_ = true;
  // After the last event read so far: a burst of restacks costs one look at the stack,
  // and the layers are back in place before the next frame.
  if (stacking_dirty_ && !locked_ && XEventsQueued(x_.display(), QueuedAlready) == 0) restack_now();
  return layout;
}

bool X11Platform::stacking_event(const XEvent& event) {
  const Window root = x_.root();
  switch (event.type) {
    case ConfigureNotify: {
      const XConfigureEvent& c = event.xconfigure;
      if (c.event != root || c.window == root || layers_->count(c.window) != 0) return false;
      // Moves and resizes keep the sibling below; only a change of it is a restack.
      const auto [known, added] = below_.try_emplace(c.window, c.above);
      if (added) return true;
      const bool restacked = known->second != c.above;
      known->second = c.above;
      return restacked;
    }
    case CirculateNotify:
      return event.xcirculate.event == root && layers_->count(event.xcirculate.window) == 0;
    case MapNotify:
      // A popup of another program shown below the layers.
      return event.xmap.event == root && event.xmap.override_redirect && layers_->count(event.xmap.window) == 0;
    case DestroyNotify:
      if (event.xdestroywindow.event == root) below_.erase(event.xdestroywindow.window);
      return false;
    case PropertyNotify:
      return event.xproperty.window == root && event.xproperty.atom == x_.atom("_NET_CLIENT_LIST_STACKING");
    default:
      return false;
  }
}

bool X11Platform::layout_event(XEvent& event) {
  if (randr_event_base_ != 0 && event.type == randr_event_base_ + RRScreenChangeNotify) {
    // Refreshes Xlib's idea of the screen size (DisplayWidth and DisplayHeight).
    XRRUpdateConfiguration(&event);
    return true;
  }
  if (randr_event_base_ != 0 && event.type == randr_event_base_ + RRNotify) return true;
  if (event.type == ConfigureNotify && event.xconfigure.window == x_.root()) {
    XRRUpdateConfiguration(&event);
    return true;
  }
  if (event.type == PropertyNotify) {
    const Atom changed = event.xproperty.atom;
    if (event.xproperty.window == x_.root()) {
      return changed == x_.atom("RESOURCE_MANAGER") || changed == x_.atom("_NET_WORKAREA");
    }
    if (event.xproperty.window == xsettings_owner_ && xsettings_owner_ != 0) {
      return changed == x_.atom("_XSETTINGS_SETTINGS");
    }
    return docks_.count(event.xproperty.window) != 0 &&
           (changed == x_.atom("_NET_WM_STRUT_PARTIAL") || changed == x_.atom("_NET_WM_STRUT"));
  }
  // A settings daemon that starts announces itself to the root (MANAGER).
  if (event.type == ClientMessage && event.xclient.window == x_.root() && event.xclient.format == 32 &&
      event.xclient.message_type == x_.atom("MANAGER") &&
      static_cast<Atom>(event.xclient.data.l[1]) == xsettings_selection_) {
    return true;
  }
  if (xfixes_event_base_ != 0 && event.type == xfixes_event_base_ + XFixesSelectionNotify) {
    const auto& selection = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (selection.selection != compositor_selection_) return false;
    compositor_changed(selection.subtype == XFixesSetSelectionOwnerNotify && selection.owner != None);
    return true;
  }
  return false;
}

void X11Platform::compositor_changed(bool running) {
  if (running == compositor_) return;
  compositor_ = running;
  log::info(LOG_TARGET, running ? "um compositor começou: as camadas aparecem"
                                : "o compositor terminou: nada é desenhado até outro começar");
  Display* d = x_.display();
  // Without a compositor an ARGB window is opaque and would hide the desktop.
  XserverRegion empty = XFixesCreateRegion(d, nullptr, 0);
  for (unsigned long layer : *layers_) XFixesSetWindowShapeRegion(d, layer, ShapeBounding, 0, 0, running ? None : empty);
  XFixesDestroyRegion(d, empty);
  XFlush(d);
}

std::set<std::uint32_t> X11Platform::managed_frames(const std::vector<xcb_window_t>& children) {
  const auto stacking = x_.cardinals(x_.root(), x_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  const std::set<xcb_window_t> at_root(children.begin(), children.end());
  std::map<std::uint32_t, std::uint32_t> frames;
  // Each client's top-level ancestor, asked for all clients at once level by level;
  // a client keeps its frame for life, so only new clients cost anything.
  std::vector<std::pair<std::uint32_t, xcb_window_t>> climbing;
  for (std::uint32_t client : stacking) {
    const auto known = frames_.find(client);
    if (known != frames_.end() && at_root.count(known->second) != 0) {
      frames.insert(*known);
    } else {
      climbing.emplace_back(client, client);
    }
  }
  xcb_connection_t* c = x_.xcb();
  constexpr int MAX_DEPTH = 8;  // frames nest a few levels at most
  for (int depth = 0; depth < MAX_DEPTH && !climbing.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> asked;
    for (const auto& [client, window] : climbing) {
      if (at_root.count(window) == 0) asked.push_back(xcb_query_tree(c, window));
    }
    std::vector<std::pair<std::uint32_t, xcb_window_t>> higher;
    std::size_t next = 0;
    for (const auto& [client, window] : climbing) {
      if (at_root.count(window) != 0) {
        frames.emplace(client, window);
        continue;
      }
      auto tree = checked_reply<xcb_query_tree_reply_t>(c, asked[next++], xcb_query_tree_reply);
      if (!tree || tree->parent == XCB_NONE) continue;  // closed meanwhile
      if (tree->parent == x_.root()) {
        frames.emplace(client, window);
      } else {
        higher.emplace_back(client, tree->parent);
      }
    }
    climbing = std::move(higher);
  }
  frames_ = std::move(frames);
  std::set<std::uint32_t> result;
  for (const auto& [client, frame] : frames_) result.insert(frame);
  return result;
}

void X11Platform::restack_now() {
  stacking_dirty_ = false;
  if (layers_->empty()) return;
  Display* d = x_.display();
  const std::vector<xcb_window_t> children = children_of_root(x_.xcb(), static_cast<xcb_window_t>(x_.root()));
  const std::set<std::uint32_t> frames = managed_frames(children);
  std::vector<xcb_window_t> others;
  for (xcb_window_t child : children) {
    if (layers_->count(child) == 0) others.push_back(child);
  }
  const std::set<xcb_window_t> popups =
      shown_popups(x_.xcb(), others, DisplayWidth(d, x_.screen()), DisplayHeight(d, x_.screen()));
  std::vector<RootChild> stack;
  stack.reserve(children.size());
  for (xcb_window_t child : children) {
    stack.push_back({child, layers_->count(child) != 0, frames.count(child) != 0, popups.count(child) != 0});
  }
  const std::optional<LayerPlacement> placement = place_layers(stack);
  if (!placement) return;
  unsigned long sibling = placement->sibling;
  for (const RootChild& child : stack) {
    if (!child.layer) continue;
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = placement->below ? Below : Above;
    // A sibling closed meanwhile is one more ignored error; its closing restacks again.
    XConfigureWindow(d, child.window, CWSibling | CWStackMode, &changes);
    if (!placement->below) sibling = child.window;
  }
  XFlush(d);
}

std::vector<app::MonitorInfo> X11Platform::monitors() {
  Display* d = x_.display();
  const double root_w = DisplayWidth(d, x_.screen());
  const double root_h = DisplayHeight(d, x_.screen());

  std::vector<app::RectF64> reserved;
  const std::vector<std::uint32_t> clients = x_.cardinals(x_.root(), x_.atom("_NET_CLIENT_LIST"), XA_WINDOW);
  std::set<unsigned long> docks;
  for (const DockStrut& dock : dock_struts(x_, clients)) {
    // A dock that moves or resizes changes its strut: the layers follow at once.
    if (docks_.count(dock.window) == 0) XSelectInput(x_.display(), dock.window, PropertyChangeMask);
    docks.insert(dock.window);
    for (const app::RectF64& area : strut_areas(dock.strut, root_w, root_h)) reserved.push_back(area);
  }
  docks_ = std::move(docks);

  const double scale = scale_for_dpi(desktop_dpi());
  std::vector<app::MonitorInfo> result;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, x_.root(), True, &count);
  for (int i = 0; i < count; ++i) {
    const app::RectF64 reported{static_cast<double>(monitors[i].x), static_cast<double>(monitors[i].y),
                                static_cast<double>(monitors[i].width), static_cast<double>(monitors[i].height)};
    const std::string output = atom_name(d, monitors[i].name);
    const std::string name = output.empty() ? hex_name(monitors[i].name) : output;
    const auto usable = usable_monitor(reported, root_w, root_h);
    if (!usable) continue;
    if (usable->w != reported.w || usable->h != reported.h) {
      x_.note(name, nivora::fail("monitor fora do ecrã ou maior do que uma camada pode ser; reduzido"));
    }
    app::MonitorInfo m;
    m.rect = *usable;
    m.name = name;
    m.scale = scale;
    m.primary = monitors[i].primary != 0;
    result.push_back(std::move(m));
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  if (result.empty()) {
    // No RandR monitors (an old server): the whole screen is one monitor.
    app::MonitorInfo m;
    m.rect = usable_monitor({0.0, 0.0, root_w, root_h}, root_w, root_h).value_or(app::RectF64{0.0, 0.0, 1.0, 1.0});
    m.name = "screen" + std::to_string(x_.screen());
    m.scale = scale;
    result.push_back(std::move(m));
  }
  for (app::MonitorInfo& m : result) {
    if (const auto taskbar = taskbar_for(m.rect, reserved)) {
      m.taskbar_present = true;
      m.taskbar = *taskbar;
    }
  }
  return result;
}

std::optional<double> X11Platform::xsettings_dpi_now() {
  const Window owner = XGetSelectionOwner(x_.display(), xsettings_selection_);
  if (owner != xsettings_owner_) {
    // The old manager's window is gone or no longer ours to watch; a window that vanished
    // before this request is one more ignored error.
    if (owner != None) XSelectInput(x_.display(), owner, PropertyChangeMask | StructureNotifyMask);
    xsettings_owner_ = owner;
  }
  if (owner == None) return std::nullopt;
  const Atom settings = x_.atom("_XSETTINGS_SETTINGS");
  auto bytes = x_.text(owner, settings, settings, MAX_XSETTINGS_BYTES);
  if (!bytes.ok()) {
    x_.note("_XSETTINGS_SETTINGS", bytes.failure());
    return std::nullopt;
  }
  const std::string& raw = bytes.value();
  auto dpi = xsettings_dpi({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
  if (!dpi.ok()) {
    x_.note("_XSETTINGS_SETTINGS", dpi.failure());
    return std::nullopt;
  }
  return dpi.value();
}

std::optional<double> X11Platform::desktop_dpi() {
  std::optional<double> dpi = xsettings_dpi_now();
  if (!dpi) {
    // Read from the root each time: Xlib's copy of the resources is the one from start-up.
    auto resources = x_.text(x_.root(), x_.atom("RESOURCE_MANAGER"), XA_STRING, MAX_RESOURCES_BYTES);
    if (!resources.ok()) {
      x_.note("RESOURCE_MANAGER", resources.failure());
      return std::nullopt;
    }
    dpi = xft_dpi(resources.value());
  }
  if (dpi && (*dpi / 96.0 < MIN_SCALE || *dpi / 96.0 > MAX_SCALE)) {
    x_.note("Xft.dpi", nivora::fail("fora do intervalo; escala limitada"));
  }
  return dpi;
}

Result<std::unique_ptr<app::LayerWindow>> X11Platform::create_window(const app::WindowAttributes& a) {
  Display* d = x_.display();
  XVisualInfo visual{};
  if (!XMatchVisualInfo(d, x_.screen(), 32, TrueColor, &visual))
    return fail("o servidor X não oferece um visual ARGB de 32 bits", ErrorCode::unsupported);
  const unsigned width = std::max<std::uint32_t>(a.width, 1);
  const unsigned height = std::max<std::uint32_t>(a.height, 1);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(d, x_.root(), visual.visual, AllocNone);
  attributes.background_pixel = 0;  // transparent until the first frame
  attributes.border_pixel = 0;
  // Override-redirect: no frame, no focus, not in the window manager's lists.
  attributes.override_redirect = True;
  Window window = 0;
  const auto created = x_.checked([&] {
    window = XCreateWindow(d, x_.root(), a.x, a.y, width, height, 0, visual.depth, InputOutput,
                           visual.visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect,
                           &attributes);
  });
  if (!created.ok() || window == 0) {
    XFreeColormap(d, attributes.colormap);
    return fail("XCreateWindow: " + (created.ok() ? std::string("sem janela") : created.error()));
  }
  XStoreName(d, window, a.title.c_str());
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, window, x_.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  return std::unique_ptr<app::LayerWindow>(std::make_unique<X11LayerWindow>(d, window, attributes.colormap, layers_));
}

Result<Done> X11Platform::prepare_layer_window(app::LayerWindow& layer, const app::MonitorInfo&) {
  Display* d = x_.display();
  const Window window = static_cast<X11LayerWindow&>(layer).window();
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(d, &event_base, &error_base))
    return fail("o servidor X não tem a extensão XFixes", ErrorCode::unsupported);
  const auto shaped = x_.checked([&] {
    // An empty input region: every click goes to the window below.
    XserverRegion empty = XFixesCreateRegion(d, nullptr, 0);
    XFixesSetWindowShapeRegion(d, window, ShapeInput, 0, 0, empty);
    if (!compositor_) {
      // Without a compositor an ARGB window is opaque and would hide the desktop; the
      // layer then shows nothing rather than a black screen, until one starts.
      XFixesSetWindowShapeRegion(d, window, ShapeBounding, 0, 0, empty);
    }
    XFixesDestroyRegion(d, empty);
    // A new window starts at the top of the stack, above every popup and lock screen.
    // While locked it waits at the bottom until the restack after the unlock.
    if (locked_) XLowerWindow(d, window);
    XMapWindow(d, window);
  });
  if (!shaped.ok()) return fail("XFixesSetWindowShapeRegion: " + shaped.error());
  if (!locked_) restack_now();
  return Done{};
}

void X11Platform::restack_layers() {
  // Never while the session is locked or blanked: a locker may be an ordinary window.
  // The changes meanwhile are caught up with afterwards.
  if (locked_) return;
  const auto stacking = front_of_stacking(x_);
  if (stacking != last_stacking_) stacking_dirty_ = true;
  last_stacking_ = stacking;
  if (stacking_dirty_) restack_now();
}

std::vector<app::DesktopWindow> X11Platform::desktop_windows() {
  const auto stacking = front_of_stacking(x_);
  const auto current_desktop = x_.cardinal(x_.root(), x_.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  return scan_windows(x_, stacking, current_desktop);
}

std::optional<app::PointF64> X11Platform::cursor_position() {
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(x_.display(), x_.root(), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
    return std::nullopt;  // the pointer is on another screen
  }
  return app::PointF64{static_cast<double>(root_x), static_cast<double>(root_y)};
}

app::PowerState X11Platform::power_state() {
  app::PowerState state;
  std::error_code ec;
  bool mains_online = false;
  bool has_battery = false;
  for (const auto& entry : std::filesystem::directory_iterator(options_.power_supply_dir, ec)) {
    const std::string type = read_line(entry.path() / "type");
    if (type == "Mains" && read_line(entry.path() / "online") == "1") mains_online = true;
    // Peripherals (mice, keyboards) report batteries too; only the system's own count.
    if (type == "Battery" && read_line(entry.path() / "scope") != "Device") has_battery = true;
  }
  state.on_battery = has_battery && !mains_online;
  state.low_power_mode = read_line("/sys/firmware/acpi/platform_profile") == "low-power";
  // Every source a desktop may use, asked each time: which of them a desktop has is
  // not known in advance, and a locker may start or stop at any time.
  const bool logind = lock_->locked();
  const bool screen_saver_service = screen_saver_service_->locked();
  const bool xscreensaver = xscreensaver_blanking();
  const bool server_saver = screen_saver_on();
  const bool was_locked = locked_;
  locked_ = logind || screen_saver_service || xscreensaver || server_saver;
  // The changes while locked were not followed.
  if (was_locked && !locked_) stacking_dirty_ = true;
  state.session_locked = locked_;
  state.layers_unseen = !compositor_;
  return state;
}

bool X11Platform::screen_saver_on() {
  if (!screen_saver_extension_) return false;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return false;
  const bool on = XScreenSaverQueryInfo(x_.display(), x_.root(), info) != 0 && info->state == ScreenSaverOn;
  XFree(info);
  if (on != screen_saver_was_on_) {
    log::info(LOG_TARGET, on ? "protetor de ecrã ativo (servidor X)" : "protetor de ecrã inativo (servidor X)");
  }
  screen_saver_was_on_ = on;
  return on;
}

bool X11Platform::xscreensaver_blanking() {
  // xscreensaver keeps its state in the first item: BLANK, LOCK or 0 while the screen
  // shows; the property is absent where it does not run.
  const auto status = x_.cardinals(x_.root(), x_.atom("_SCREENSAVER_STATUS"), XA_INTEGER);
  const Atom first = status.empty() ? None : status.front();
  Xscreensaver state = first == x_.atom("LOCK")    ? Xscreensaver::locked
                       : first == x_.atom("BLANK") ? Xscreensaver::blanked
                                                   : Xscreensaver::showing;
  // A killed xscreensaver leaves its last state behind: without the check the layers
  // would wait for an unlock that never comes.
  if (state != Xscreensaver::showing && !xscreensaver_running()) state = Xscreensaver::showing;
  if (state != xscreensaver_) {
    log::info(LOG_TARGET, "{}", state == Xscreensaver::locked    ? "ecrã bloqueado (xscreensaver)"
                                : state == Xscreensaver::blanked ? "ecrã apagado (xscreensaver)"
                                                                 : "ecrã de volta (xscreensaver)");
  }
  xscreensaver_ = state;
  return state != Xscreensaver::showing;
}

bool X11Platform::xscreensaver_running() {
  // Its daemon window carries its version, which is how its own tools find it.
  const auto version = static_cast<xcb_atom_t>(x_.atom("_SCREENSAVER_VERSION"));
  auto carries_version = [&](xcb_get_property_cookie_t cookie) {
    auto reply = checked_reply<xcb_get_property_reply_t>(x_.xcb(), cookie, xcb_get_property_reply);
    return reply && reply->type != XCB_NONE;
  };
  xcb_connection_t* c = x_.xcb();
  if (xscreensaver_daemon_ != 0 &&
      carries_version(xcb_get_property(c, 0, xscreensaver_daemon_, version, XCB_GET_PROPERTY_TYPE_ANY, 0, 0))) {
    return true;
  }
  xscreensaver_daemon_ = 0;
  const std::vector<xcb_window_t> children = children_of_root(c, static_cast<xcb_window_t>(x_.root()));
  std::vector<xcb_get_property_cookie_t> asked;
  asked.reserve(children.size());
  for (xcb_window_t child : children) {
    asked.push_back(xcb_get_property(c, 0, child, version, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
  }
  // Every reply is taken, also after the daemon is found.
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (carries_version(asked[i]) && xscreensaver_daemon_ == 0) xscreensaver_daemon_ = children[i];
  }
  return xscreensaver_daemon_ != 0;
}

bool X11Platform::start_at_login_enabled() {
  std::error_code ec;
  return std::filesystem::exists(options_.autostart_file, ec);
}

Result<Done> X11Platform::set_start_at_login(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(options_.autostart_file, ec);
    if (ec) return fail(ec.message(), ErrorCode::io);
    return Done{};
  }
  std::filesystem::create_directories(options_.autostart_file.parent_path(), ec);
  if (ec) return fail(ec.message(), ErrorCode::io);
  const std::filesystem::path temporary = options_.autostart_file.string() + ".tmp";
  {
    // A link planted at the temporary name is refused, never followed to its target.
    Result<FileHandle> out = open_regular_file_for_writing(temporary, WriteMode::truncate);
    if (!out.ok()) return fail("não foi possível escrever " + temporary.string() + ": " + out.error(), ErrorCode::io);
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Nivora App\nExec=" +
                              exec_value_for(options_.executable.string()) + "\nX-GNOME-Autostart-enabled=true\n";
    if (std::fwrite(entry.data(), 1, entry.size(), out.value().get()) != entry.size() ||
        std::fflush(out.value().get()) != 0)
      return fail("não foi possível escrever " + temporary.string() + ": " + system_error_text(errno), ErrorCode::io);
  }
  std::filesystem::rename(temporary, options_.autostart_file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return fail("não foi possível criar " + options_.autostart_file.string(), ErrorCode::io);
  }
  return Done{};
}

double X11Platform::default_corner_radius() const { return DEFAULT_CORNER_RADIUS; }

std::filesystem::path default_autostart_file() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config != nullptr && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "/") / ".config";
  }
  return base / "autostart" / "nivora-app.desktop";
}

}  // namespace nivora::platform::x11
