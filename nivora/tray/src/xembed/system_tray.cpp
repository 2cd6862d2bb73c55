#include "system_tray.h"

#include <X11/Xatom.h>
#include <glib.h>

#include <string>

#include "nivora/log.h"

namespace nivora::tray::xembed {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";
constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0;
constexpr int OWNER_TRIES = 3;
// A tray that restarts, or a person who switches panels, docks the icon a few times in
// a row, and every time shows in the log; a manager that does it at its own pace
// (docking, then dropping the icon again and again) gets a line now and then.
constexpr int DOCKING_LINES_BURST = 6;
constexpr app::Duration DOCKING_LINES_INTERVAL = std::chrono::seconds(30);
constexpr int MANAGER_LINES_BURST = 4;
constexpr app::Duration MANAGER_LINES_INTERVAL = std::chrono::seconds(10);

}  // namespace

struct SystemTray::Source {
  GSource base;
  SystemTray* tray;
  gpointer tag;

  static gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<Source*>(source)->tray->ready() ? TRUE : FALSE;
  }
  static gboolean check(GSource* source) {
    auto* self = reinterpret_cast<Source*>(source);
    const GIOCondition events = g_source_query_unix_fd(source, self->tag);
    return (events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0 || self->tray->ready() ? TRUE : FALSE;
  }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    SystemTray* tray = reinterpret_cast<Source*>(source)->tray;
    tray->turn();
    if (!tray->x_->lost()) return G_SOURCE_CONTINUE;
    // Without the connection the icon is gone; the program's own connection decides
    // whether the server is.
    log::warn(LOG_TARGET, "bandeja do sistema (XEmbed): a ligação ao servidor X perdeu-se");
    return G_SOURCE_REMOVE;
  }
  static GSourceFuncs functions;
};

GSourceFuncs SystemTray::Source::functions = {&prepare, &check, &dispatch, nullptr, nullptr, nullptr};

Result<std::unique_ptr<SystemTray>> SystemTray::start(std::string tooltip, std::function<bool()> wanted,
                                                      std::function<void()> on_click, const app::Clock& clock) {
  auto connection = platform::x11::Connection::open();
  if (!connection.ok()) return connection.failure();
  auto tray = std::unique_ptr<SystemTray>(new SystemTray(std::move(connection).value(), std::move(tooltip),
                                                         std::move(wanted), std::move(on_click), clock));
  Display* d = tray->x_->display();
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(tray->x_->screen());
  tray->selection_ = tray->x_->atom(selection.c_str());
  tray->manager_message_ = tray->x_->atom("MANAGER");
  tray->opcode_ = tray->x_->atom("_NET_SYSTEM_TRAY_OPCODE");
  tray->visual_property_ = tray->x_->atom("_NET_SYSTEM_TRAY_VISUAL");
  // A manager that starts later says so to the root window's structure listeners. The
  // mask is this connection's own: other clients' selections on the root stay as they are.
  XSelectInput(d, tray->x_->root(), StructureNotifyMask);
  GSource* source = g_source_new(&Source::functions, sizeof(Source));
  auto* watch = reinterpret_cast<Source*>(source);
  watch->tray = tray.get();
  watch->tag =
      g_source_add_unix_fd(source, ConnectionNumber(d), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_attach(source, nullptr);
  tray->source_ = source;
  tray->want_ = tray->wanted_();
  tray->follow_manager(XGetSelectionOwner(d, tray->selection_));
  XFlush(d);
  return tray;
}

SystemTray::SystemTray(std::unique_ptr<platform::x11::Connection> x, std::string tooltip,
                       std::function<bool()> wanted, std::function<void()> on_click, const app::Clock& clock)
    : x_(std::move(x)),
      tooltip_(std::move(tooltip)),
      wanted_(std::move(wanted)),
      on_click_(std::move(on_click)),
      clock_(clock),
      docking_log_(LOG_TARGET, DOCKING_LINES_BURST, DOCKING_LINES_INTERVAL),
      manager_log_(LOG_TARGET, MANAGER_LINES_BURST, MANAGER_LINES_INTERVAL),
      pictures_(*x_) {}

SystemTray::~SystemTray() {
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  icon_.reset();
  XFlush(x_->display());
}

// Events already read from the socket would not wake the poll; reading more is the turn's job.
bool SystemTray::ready() { return XEventsQueued(x_->display(), QueuedAlready) > 0 || wanted_() != want_; }

void SystemTray::turn() {
  Display* d = x_->display();
  while (!x_->lost() && XPending(d) > 0) {
    XEvent event{};
    XNextEvent(d, &event);
    handle(event);
  }
  if (x_->lost()) return;
  want_ = wanted_();
  update();
  show_icon();
  XFlush(d);
}

// A manager may resize and expose the icon many times a turn: the window takes its last
// size once and is painted once, from the picture kept for that size.
void SystemTray::show_icon() {
  if (icon_) {
    if (resized_to_) icon_->resized(resized_to_->first, resized_to_->second);
    if (paint_due_) icon_->paint();
  }
  resized_to_.reset();
  paint_due_ = false;
}

void SystemTray::handle(const XEvent& event) {
  const Window icon = icon_window();
  switch (event.type) {
    case ClientMessage:
      if (event.xclient.window == x_->root() && event.xclient.message_type == manager_message_ &&
          static_cast<Atom>(event.xclient.data.l[1]) == selection_) {
        follow_manager(static_cast<Window>(event.xclient.data.l[2]));
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == manager_) {
        manager_gone();
        // A new manager may have taken the selection before this news arrived.
        follow_manager(XGetSelectionOwner(x_->display(), selection_));
      } else if (icon != None && event.xdestroywindow.window == icon) {
        icon_->destroyed();
        withdraw("a bandeja destruiu-o");
        refused_ = true;
      }
      break;
    case ReparentNotify:
      if (icon == None || event.xreparent.window != icon) break;
      if (event.xreparent.parent == x_->root()) {
        // Back on the root: the manager let it go (or died with it in its save-set).
        withdraw("a bandeja largou-o; volta quando houver outra");
        refused_ = true;
      } else if (!docked_) {
        docked_ = true;
        docking_log_.write(log::Level::info, clock_.now(), "ícone na bandeja do sistema (XEmbed)");
      }
      break;
    case ConfigureNotify:
      if (icon != None && event.xconfigure.window == icon) {
        resized_to_ = {event.xconfigure.width, event.xconfigure.height};
        paint_due_ = true;
      }
      break;
    case Expose:
      if (icon != None && event.xexpose.window == icon && event.xexpose.count == 0) paint_due_ = true;
      break;
    case ButtonRelease:
      // Left or right; the wheel and the middle button do nothing.
      if (icon != None && event.xbutton.window == icon &&
          (event.xbutton.button == Button1 || event.xbutton.button == Button3)) {
        on_click_();
      }
      break;
    default:
      break;
  }
}

void SystemTray::follow_manager(Window candidate) {
  if (candidate == manager_) return;
  if (manager_ != None) manager_gone();
  Display* d = x_->display();
  // The selection may change hands while we look; a few tries settle any real handover.
  for (int attempt = 0; attempt < OWNER_TRIES && candidate != None; ++attempt) {
    // Its end must reach us; a window that is already gone (or a bogus announcement) fails here.
    if (Result<Done> watched = x_->checked([&] { XSelectInput(d, candidate, StructureNotifyMask); }); !watched.ok()) {
      manager_log_.write(log::Level::debug, clock_.now(),
                         "bandeja do sistema (XEmbed): o gestor anunciado já não existe ({})", watched.error());
      return;
    }
    // Only the selection's owner is the manager.
    const Window owner = XGetSelectionOwner(d, selection_);
    if (owner == candidate) {
      manager_ = candidate;
      refused_ = false;
      update();
      return;
    }
    candidate = owner;
  }
}

void SystemTray::manager_gone() {
  manager_ = None;
  refused_ = false;
  withdraw("a bandeja fechou-se; volta quando houver outra");
}

void SystemTray::update() {
  if (!want_) {
    if (icon_) withdraw("a área de notificação (StatusNotifierItem) mostra-o");
    return;
  }
  if (!icon_ && manager_ != None && !refused_) dock();
}

void SystemTray::dock() {
  std::optional<VisualID> visual;
  if (const auto ids = x_->items(manager_, visual_property_, XA_VISUALID); ids.ok() && !ids.value().empty()) {
    visual = ids.value().front();
  }
  auto icon = IconWindow::create(*x_, pictures_, visual, tooltip_);
  if (!icon.ok()) {
    manager_log_.write(log::Level::debug, clock_.now(), "bandeja do sistema (XEmbed): {}", icon.error());
    return;
  }
  icon_ = std::move(icon).value();
  resized_to_.reset();
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = manager_;
  request.xclient.message_type = opcode_;
  request.xclient.format = 32;
  request.xclient.data.l[0] = CurrentTime;
  request.xclient.data.l[1] = SYSTEM_TRAY_REQUEST_DOCK;
  request.xclient.data.l[2] = static_cast<long>(icon_->id());
  const Result<Done> sent = x_->checked([&] { XSendEvent(x_->display(), manager_, False, NoEventMask, &request); });
  if (!sent.ok()) {
    // The manager died in between; its DestroyNotify follows.
    manager_log_.write(log::Level::debug, clock_.now(), "bandeja do sistema (XEmbed): o pedido de acolhimento falhou ({})",
                       sent.error());
    icon_.reset();
  }
}

void SystemTray::withdraw(const char* why) {
  if (!icon_) return;
  icon_.reset();
  resized_to_.reset();
  paint_due_ = false;
  if (docked_) {
    docking_log_.write(log::Level::info, clock_.now(), "ícone retirado da bandeja do sistema (XEmbed): {}", why);
  }
  docked_ = false;
}

}  // namespace nivora::tray::xembed
