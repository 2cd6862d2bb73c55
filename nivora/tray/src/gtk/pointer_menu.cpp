#include "pointer_menu.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>

#include "nivora/log.h"

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";
constexpr const char* ID_KEY = "nivora-id";
// While the shortcut's keys are held, the key grab that reported them is still active and
// the menu cannot take the keyboard; it tries again until they are released.
constexpr int POPUP_ATTEMPTS = 40;
constexpr guint POPUP_RETRY_MS = 50;

std::string shape_of(const std::vector<MenuItem>& items) {
  std::string shape;
  for (const MenuItem& item : items) {
    shape += std::to_string(static_cast<int>(item.kind)) + item.id + "(" + shape_of(item.children) + ")";
  }
  return shape;
}

// GTK's display dies with the server, or when another client kills it: the menu stops,
// the program goes on (its own connection decides whether the server is gone).
void on_toolkit_display_lost(Display*, void*) {
  log::warn(LOG_TARGET, "menu: a ligação do GTK ao servidor X perdeu-se");
}

}  // namespace

PointerMenu::~PointerMenu() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
  if (anchor_ != nullptr) gtk_widget_destroy(anchor_);
}

Result<Done> PointerMenu::start_toolkit() {
  if (toolkit_up_) return Done{};
  const auto started = std::chrono::steady_clock::now();
  // The program's number formats and file names stay in the C locale; the menu's texts
  // come translated from the catalogue.
  gtk_disable_setlocale();
  gdk_set_allowed_backends("x11");
  // GDK installs process-wide Xlib handlers that abort on errors it did not expect; the
  // program's own handlers (which skip such errors) stay in charge.
  const XErrorHandler x_errors = XSetErrorHandler(nullptr);
  XSetErrorHandler(x_errors);
  const XIOErrorHandler x_io_errors = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(x_io_errors);
  const bool up = gtk_init_check(nullptr, nullptr) != FALSE;
  XSetErrorHandler(x_errors);
  XSetIOErrorHandler(x_io_errors);
  if (!up) return fail("GTK: não foi possível abrir o ecrã", ErrorCode::unsupported);
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &on_toolkit_display_lost, nullptr);
  }
  toolkit_up_ = true;
  anchor_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(anchor_), 1, 1);
  rebuild();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  log::debug(LOG_TARGET, "menu: GTK iniciado em {} ms", took.count());
  return Done{};
}

void PointerMenu::sync(const TrayMenu& menu) {
  items_ = menu.items();
  if (!toolkit_up_) return;
  if (shape_of(items_) != shape_) {
    rebuild();
    return;
  }
  updating_ = true;
  update(menu_, items_);
  updating_ = false;
}

Result<Done> PointerMenu::popup_at_pointer() {
  if (Result<Done> started = start_toolkit(); !started.ok()) return started;
  if (retry_source_ != 0) return Done{};  // an opening is already waiting for the keys
  popup_attempts_ = 0;
  try_popup();
  return Done{};
}

void PointerMenu::try_popup() {
  ++popup_attempts_;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_move(GTK_WINDOW(anchor_), x, y);
  gtk_widget_show(anchor_);
  const GdkRectangle at{0, 0, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), gtk_widget_get_window(anchor_), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  if (gtk_widget_get_visible(menu_)) {
    gtk_menu_shell_select_first(GTK_MENU_SHELL(menu_), FALSE);
    log::debug(LOG_TARGET, "menu aberto à tentativa {}", popup_attempts_);
    return;
  }
  if (popup_attempts_ >= POPUP_ATTEMPTS) {
    gtk_widget_hide(anchor_);
    log::warn(LOG_TARGET, "menu: o teclado ou o ponteiro estão ocupados por outro programa; o menu não abriu");
    return;
  }
  retry_source_ = g_timeout_add(POPUP_RETRY_MS, &PointerMenu::retry_popup, this);
}

int PointerMenu::retry_popup(void* self) {
  auto* menu = static_cast<PointerMenu*>(self);
  menu->retry_source_ = 0;
  menu->try_popup();
  return G_SOURCE_REMOVE;
}

void PointerMenu::rebuild() {
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
  updating_ = true;
  menu_ = build(items_);
  updating_ = false;
  shape_ = shape_of(items_);
  g_signal_connect(menu_, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer anchor) {
                     gtk_widget_hide(GTK_WIDGET(anchor));
                   }),
                   anchor_);
}

GtkWidget* PointerMenu::build(const std::vector<MenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : items) {
    GtkWidget* widget = nullptr;
    switch (item.kind) {
      case ItemKind::separator: widget = gtk_separator_menu_item_new(); break;
      case ItemKind::submenu:
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build(item.children));
        break;
      case ItemKind::check:
        widget = gtk_check_menu_item_new_with_label(item.text.c_str());
        // Drawn as a radio item but marked only as the model says: a group may have no
        // choice marked (a custom corner radius), which a GTK radio group cannot show.
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), item.radio ? TRUE : FALSE);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
        break;
      case ItemKind::normal: widget = gtk_menu_item_new_with_label(item.text.c_str()); break;
    }
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(widget), ID_KEY, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(&PointerMenu::on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

void PointerMenu::update(GtkWidget* menu, const std::vector<MenuItem>& items) {
  // Same shape as when built: the widgets follow the items one for one.
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  GList* child = children;
  for (const MenuItem& item : items) {
    if (child == nullptr) break;
    GtkWidget* widget = GTK_WIDGET(child->data);
    child = child->next;
    if (item.kind == ItemKind::separator) continue;
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    if (item.kind == ItemKind::check) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
    } else if (item.kind == ItemKind::submenu) {
      update(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)), item.children);
    }
  }
  g_list_free(children);
}

void PointerMenu::on_activate(GtkWidget* item, void* self) {
  auto* menu = static_cast<PointerMenu*>(self);
  // Setting a check mark from the model activates the item too; only the user's picks count.
  if (menu->updating_) return;
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), ID_KEY));
  if (id != nullptr) menu->sink_(id);
}

}  // namespace nivora::tray
