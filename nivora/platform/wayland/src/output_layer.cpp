/*
 * Builds and tracks one output's layer surface. The constructor makes a transparent GTK window,
 * gives it the layer-shell role on the monitor's output and shows it. When the display has an
 * xdg-output manager, it also listens for the output's logical position, size and name. GTK
 * signals (size-allocate, delete-event, monitor geometry and scale) and xdg-output events update
 * this object's fields. Each real change is reported through display_.note_desktop_change(), and
 * the owner later reads width, height, area, name and closed. Every handler takes `this` as its
 * data.
 */
#include "output_layer.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include "nivora/platform/wayland/wayland_display.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace nivora::platform::wayland {
namespace {

// Names the program's surfaces to the compositor (for its rules and its lists).
constexpr const char* LAYER_NAMESPACE = "nivora-app";

// Position and size arrive one by one, and hold from the "done" that follows them.
constexpr zxdg_output_v1_listener XDG_OUTPUT_LISTENER = {
    [](void* self, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      static_cast<OutputLayer*>(self)->on_output_position(x, y);
    },
    [](void* self, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
      static_cast<OutputLayer*>(self)->on_output_size(width, height);
    },
    [](void* self, zxdg_output_v1*) { static_cast<OutputLayer*>(self)->on_output_done(); },
    [](void* self, zxdg_output_v1*, const char* name) { static_cast<OutputLayer*>(self)->on_output_name(name); },
    [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

OutputLayer::OutputLayer(WaylandDisplay& display, GdkMonitor* monitor) : display_(display), monitor_(monitor) {
  // Without an output manager no listener is added, and area() falls back to GDK's monitor
  // geometry.
  if (display_.output_manager() != nullptr) {
    xdg_output_ = zxdg_output_manager_v1_get_xdg_output(display_.output_manager(),
                                                        gdk_wayland_monitor_get_wl_output(monitor));
    zxdg_output_v1_add_listener(xdg_output_, &XDG_OUTPUT_LISTENER, this);
  }
  // An output moved or scaled after it appeared (a new output is often placed only then).
  g_signal_connect(monitor_, "notify::geometry", G_CALLBACK(&OutputLayer::on_output_changed), this);
  g_signal_connect(monitor_, "notify::scale-factor", G_CALLBACK(&OutputLayer::on_output_changed), this);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  // A transparent window: GTK's buffer shows nothing, the subsurface shows the frames.
  gtk_widget_set_visual(window_, gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)));
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(window_, "draw", G_CALLBACK(&OutputLayer::on_draw), this);
  g_signal_connect(window_, "size-allocate", G_CALLBACK(&OutputLayer::on_size_allocate), this);
  // gtk-layer-shell closes the window when the compositor closes its layer surface; the
  // window is this object's to destroy.
  g_signal_connect(window_, "delete-event", G_CALLBACK(&OutputLayer::on_close), this);
  // gtk-layer-shell requires gtk_layer_init_for_window before the window is realized, so the role
  // and its settings come before gtk_widget_realize.
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, LAYER_NAMESPACE);
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_monitor(window, monitor);
  for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                                 GTK_LAYER_SHELL_EDGE_BOTTOM}) {
    // Anchored to all four edges with no size requested, the surface takes whatever size the
    // compositor configures.
    gtk_layer_set_anchor(window, edge, TRUE);
  }
  gtk_layer_set_exclusive_zone(window, 0);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  // Realizing gives the widget its GDK window, so the empty input shape below is applied before
  // the first show.
  gtk_widget_realize(window_);
  // Every click goes to the window below.
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(window_, nothing);
  cairo_region_destroy(nothing);
  gtk_widget_show(window_);
}

OutputLayer::~OutputLayer() {
  // The monitor's notify handlers carry `this`, so they are disconnected before the object goes; a
  // later geometry or scale signal would otherwise reach it.
  g_signal_handlers_disconnect_by_data(monitor_, this);
  gtk_widget_destroy(window_);
  // The xdg-output proxy's listener also points at this object, so the proxy is destroyed here
  // too.
  if (xdg_output_ != nullptr) zxdg_output_v1_destroy(xdg_output_);
}

wl_surface* OutputLayer::surface() const {
  return gdk_wayland_window_get_wl_surface(gtk_widget_get_window(window_));
}

void OutputLayer::commit_new_subsurface() { gtk_widget_queue_draw(window_); }

void OutputLayer::on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<OutputLayer*>(data);
  // Only a shown window has the size the compositor gave it.
  if (!gtk_widget_get_mapped(widget)) return;
  // An unchanged size reports nothing. For example, a repeated allocation of 1920x1080 raises no
  // desktop change.
  if (allocation->width == self->width_ && allocation->height == self->height_) return;
  self->width_ = allocation->width;
  self->height_ = allocation->height;
  self->display_.note_desktop_change();
}

void OutputLayer::on_output_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<OutputLayer*>(data)->display_.note_desktop_change();
}

gboolean OutputLayer::on_close(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<OutputLayer*>(data);
  self->closed_ = true;
  self->display_.note_desktop_change();
  // Returning TRUE stops GTK's default delete handling, so the window is not destroyed here.
  // closed_ makes configured() false from now on.
  return TRUE;
}

gboolean OutputLayer::on_draw(GtkWidget*, cairo_t* cairo, gpointer) {
  // SOURCE replaces the pixels instead of blending, so every draw clears the buffer to fully
  // transparent black.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cairo, 0.0, 0.0, 0.0, 0.0);
  cairo_paint(cairo);
  return TRUE;
}

GdkRectangle OutputLayer::area() const {
  // The xdg-output area counts only after a done with a positive size. Before that, or without
  // xdg-output, GDK's geometry is used.
  if (xdg_output_ != nullptr && area_.width > 0 && area_.height > 0) return area_;
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor_, &geometry);
  return geometry;
}

void OutputLayer::on_output_position(std::int32_t x, std::int32_t y) {
  pending_area_.x = x;
  pending_area_.y = y;
}

void OutputLayer::on_output_size(std::int32_t width, std::int32_t height) {
  pending_area_.width = width;
  pending_area_.height = height;
}

void OutputLayer::on_output_done() {
  // Only a done that changes the area reports. For example, a repeat of position 0,0 and size
  // 2560x1440 leaves area_ and the display untouched.
  if (pending_area_.x == area_.x && pending_area_.y == area_.y && pending_area_.width == area_.width &&
      pending_area_.height == area_.height)
    return;
  area_ = pending_area_;
  display_.note_desktop_change();
}

void OutputLayer::on_output_name(const char* name) {
  // Every name event reports a change, even when the name is unchanged.
  name_ = name;
  display_.note_desktop_change();
}

}  // namespace nivora::platform::wayland
