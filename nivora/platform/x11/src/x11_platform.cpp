#include "nivora/platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/app/fullscreen.h"
#include "nivora/app/layer_window.h"
#include "nivora/platform/x11/geometry.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
constexpr double BASE_DPI = 96.0;
constexpr double DEFAULT_CORNER_RADIUS = 10.0;
constexpr double MIN_WINDOW_SIZE = 40.0;
constexpr unsigned long ALL_DESKTOPS = 0xFFFFFFFFul;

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

// "Xft.dpi" from the server's resource database, as desktop settings daemons publish it.
std::optional<double> resource_dpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return std::nullopt;
  std::istringstream lines{std::string(resources)};
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view key = "Xft.dpi:";
    if (line.rfind(key, 0) != 0) continue;
    const double dpi = std::strtod(line.c_str() + key.size(), nullptr);
    if (dpi > 0.0 && std::isfinite(dpi)) return dpi;
  }
  return std::nullopt;
}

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

bool contains(const std::vector<unsigned long>& list, Atom atom) {
  return std::find(list.begin(), list.end(), atom) != list.end();
}

std::string read_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Desktop entry Exec quoting: the path in double quotes, with ", `, $ and \ escaped for the
// argument, and every backslash of that doubled again because the value is itself an escaped
// string: a quote becomes \\" in the file, a backslash four backslashes.
std::string quoted_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\') {
      out += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    out += c;
  }
  return out + "\"";
}

}  // namespace

X11Platform::X11Platform(Connection& connection, X11PlatformOptions options)
    : x_(connection), options_(std::move(options)) {}

std::vector<app::MonitorInfo> X11Platform::monitors() {
  Display* d = x_.display();
  const double root_w = DisplayWidth(d, x_.screen());
  const double root_h = DisplayHeight(d, x_.screen());

  std::vector<app::RectF64> reserved;
  const Atom dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
  for (unsigned long client : x_.cardinals(x_.root(), x_.atom("_NET_CLIENT_LIST"), XA_WINDOW)) {
    if (!contains(x_.cardinals(client, x_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM), dock)) continue;
    std::vector<unsigned long> strut = x_.cardinals(client, x_.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL);
    if (strut.empty()) strut = x_.cardinals(client, x_.atom("_NET_WM_STRUT"), XA_CARDINAL);
    for (const app::RectF64& area : strut_areas(strut, root_w, root_h)) reserved.push_back(area);
  }

  const double scale = resource_dpi(d).value_or(BASE_DPI) / BASE_DPI;
  std::vector<app::MonitorInfo> result;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, x_.root(), True, &count);
  for (int i = 0; i < count; ++i) {
    app::MonitorInfo m;
    m.rect = {static_cast<double>(monitors[i].x), static_cast<double>(monitors[i].y),
              static_cast<double>(monitors[i].width), static_cast<double>(monitors[i].height)};
    const std::string output = atom_name(d, monitors[i].name);
    m.name = output.empty() ? hex_name(monitors[i].name) : output;
    m.scale = scale;
    result.push_back(std::move(m));
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  if (result.empty()) {
    // No RandR monitors (an old server): the whole screen is one monitor.
    app::MonitorInfo m;
    m.rect = {0.0, 0.0, root_w, root_h};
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

app::WindowAttributes X11Platform::layer_window_attributes(const app::MonitorInfo& monitor) {
  return app::layer_window_attributes_for(monitor);
}

std::unique_ptr<app::LayerWindow> X11Platform::create_window(const app::WindowAttributes& a,
                                                             std::string& error) {
  Display* d = x_.display();
  XVisualInfo visual{};
  if (!XMatchVisualInfo(d, x_.screen(), 32, TrueColor, &visual)) {
    error = "o servidor X não oferece um visual ARGB de 32 bits";
    return nullptr;
  }
  const unsigned width = std::max<std::uint32_t>(a.width, 1);
  const unsigned height = std::max<std::uint32_t>(a.height, 1);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(d, x_.root(), visual.visual, AllocNone);
  attributes.background_pixel = 0;  // transparent until the first frame
  attributes.border_pixel = 0;
  // Override-redirect: no frame, no focus, not in the window manager's lists.
  attributes.override_redirect = True;
  Window window = 0;
  const auto failure = x_.checked([&] {
    window = XCreateWindow(d, x_.root(), a.x, a.y, width, height, 0, visual.depth, InputOutput,
                           visual.visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect,
                           &attributes);
  });
  if (failure || window == 0) {
    XFreeColormap(d, attributes.colormap);
    error = "XCreateWindow: " + failure.value_or("sem janela");
    return nullptr;
  }
  XStoreName(d, window, a.title.c_str());
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, window, x_.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  return std::make_unique<X11LayerWindow>(d, window, attributes.colormap, layers_);
}

std::optional<std::string> X11Platform::prepare_layer_window(app::LayerWindow& layer, const app::MonitorInfo&) {
  Display* d = x_.display();
  const Window window = static_cast<X11LayerWindow&>(layer).window();
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(d, &event_base, &error_base)) return "o servidor X não tem a extensão XFixes";
  const auto failure = x_.checked([&] {
    // An empty input region: every click goes to the window below.
    XserverRegion empty = XFixesCreateRegion(d, nullptr, 0);
    XFixesSetWindowShapeRegion(d, window, ShapeInput, 0, 0, empty);
    if (!x_.compositor_running()) {
      // Without a compositor an ARGB window is opaque and would hide the desktop; the
      // layer then shows nothing rather than a black screen.
      XFixesSetWindowShapeRegion(d, window, ShapeBounding, 0, 0, empty);
    }
    XFixesDestroyRegion(d, empty);
    XMapRaised(d, window);
  });
  if (failure) return "XFixesSetWindowShapeRegion: " + *failure;
  if (!x_.compositor_running() && !warned_no_compositor_) {
    warned_no_compositor_ = true;
    log::warn(LOG_TARGET, "sem compositor (_NET_WM_CM_S{}): as camadas ficam invisíveis", x_.screen());
  }
  return std::nullopt;
}

std::vector<app::DesktopWindow> X11Platform::desktop_windows() {
  Display* d = x_.display();
  std::vector<app::DesktopWindow> windows;
  fullscreen_.clear();
  const auto stacking = x_.cardinals(x_.root(), x_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  const auto current_desktop = x_.cardinal(x_.root(), x_.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  const unsigned long own_pid = static_cast<unsigned long>(getpid());
  const Atom type_property = x_.atom("_NET_WM_WINDOW_TYPE");
  const Atom state_property = x_.atom("_NET_WM_STATE");
  const Atom dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
  const Atom desktop = x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const Atom hidden = x_.atom("_NET_WM_STATE_HIDDEN");
  const Atom fullscreen = x_.atom("_NET_WM_STATE_FULLSCREEN");

  // A window raised by its manager goes above the layers; put them back on top.
  if (stacking != last_stacking_) {
    for (unsigned long layer : *layers_) XRaiseWindow(d, layer);
    last_stacking_ = stacking;
  }
  // The stacking list runs bottom to top; the scan wants front to back.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const Window w = *it;
    XWindowAttributes attributes{};
    bool readable = false;
    // A window may close between the list and the queries: its errors only drop it.
    const auto failure = x_.checked([&] { readable = XGetWindowAttributes(d, w, &attributes) != 0; });
    if (failure || !readable || attributes.map_state != IsViewable) continue;
    if (x_.cardinal(w, x_.atom("_NET_WM_PID"), XA_CARDINAL) == own_pid) continue;
    const auto types = x_.cardinals(w, type_property, XA_ATOM);
    if (contains(types, dock) || contains(types, desktop)) continue;
    const auto states = x_.cardinals(w, state_property, XA_ATOM);
    if (contains(states, hidden)) continue;
    const auto on_desktop = x_.cardinal(w, x_.atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    if (on_desktop && current_desktop && *on_desktop != ALL_DESKTOPS && *on_desktop != *current_desktop) continue;

    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, w, x_.root(), 0, 0, &x, &y, &child)) continue;
    double left = x;
    double top = y;
    double width = attributes.width;
    double height = attributes.height;
    // The frame the window manager draws around the client (title bar, borders).
    const auto frame = x_.cardinals(w, x_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (frame.size() == 4) {
      left -= static_cast<double>(frame[0]);
      top -= static_cast<double>(frame[2]);
      width += static_cast<double>(frame[0] + frame[1]);
      height += static_cast<double>(frame[2] + frame[3]);
    }
    // Client-side decorations draw their shadow inside the window; it is not the window.
    const auto shadow = x_.cardinals(w, x_.atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL);
    if (shadow.size() == 4) {
      left += static_cast<double>(shadow[0]);
      top += static_cast<double>(shadow[2]);
      width -= static_cast<double>(shadow[0] + shadow[1]);
      height -= static_cast<double>(shadow[2] + shadow[3]);
    }
    if (width < MIN_WINDOW_SIZE || height < MIN_WINDOW_SIZE) continue;
    windows.push_back({left, top, width, height, w});
    if (contains(states, fullscreen)) fullscreen_.insert(w);
  }
  return windows;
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
  return state;
}

bool X11Platform::start_at_login_enabled() {
  std::error_code ec;
  return std::filesystem::exists(options_.autostart_file, ec);
}

std::optional<std::string> X11Platform::set_start_at_login(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(options_.autostart_file, ec);
    if (ec) return ec.message();
    return std::nullopt;
  }
  std::filesystem::create_directories(options_.autostart_file.parent_path(), ec);
  if (ec) return ec.message();
  const std::filesystem::path temporary = options_.autostart_file.string() + ".tmp";
  {
    // A link planted at the temporary name is refused, never followed to its target.
    Result<FileHandle> out = open_regular_file_for_writing(temporary, WriteMode::truncate);
    if (!out.ok()) return "não foi possível escrever " + temporary.string() + ": " + out.error();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Nivora App\nExec=" +
                              quoted_exec(options_.executable.string()) + "\nX-GNOME-Autostart-enabled=true\n";
    if (std::fwrite(entry.data(), 1, entry.size(), out.value().get()) != entry.size() ||
        std::fflush(out.value().get()) != 0)
      return "não foi possível escrever " + temporary.string() + ": " + system_error_text(errno);
  }
  std::filesystem::rename(temporary, options_.autostart_file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return "não foi possível criar " + options_.autostart_file.string();
  }
  return std::nullopt;
}

void X11Platform::set_activation_handler(std::function<void()> handler) { activation_ = std::move(handler); }

void X11Platform::activate() const {
  if (activation_) activation_();
}

double X11Platform::default_corner_radius() const { return DEFAULT_CORNER_RADIUS; }

bool X11Platform::has_fullscreen_window(const app::RectF64& monitor,
                                        std::span<const app::DesktopWindow> windows) const {
  if (app::covers_monitor(monitor, windows)) return true;
  // A window in the fullscreen state counts on the monitor that holds its centre.
  return std::any_of(windows.begin(), windows.end(), [&](const app::DesktopWindow& w) {
    const double cx = w.x + w.w / 2.0;
    const double cy = w.y + w.h / 2.0;
    return fullscreen_.count(w.handle) != 0 && cx >= monitor.x && cx < monitor.x + monitor.w &&
           cy >= monitor.y && cy < monitor.y + monitor.h;
  });
}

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
