// One output's layer surface: a GTK window with the layer-shell role on the overlay
// layer, anchored to the output's four edges, never taking the keyboard, letting every
// click through (an empty input region) and leaving panels their space (exclusive
// zone 0), so that the compositor gives it the area the panels leave. It shows a
// transparent buffer of GTK's; the frames go into a subsurface of it (see
// WaylandLayerWindow), which keeps GTK's drawing and the program's apart.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

struct wl_surface;
struct zxdg_output_v1;

namespace nivora::platform::wayland {

class WaylandDisplay;

class OutputLayer {
public:
  OutputLayer(WaylandDisplay& display, GdkMonitor* monitor);
  ~OutputLayer();
  OutputLayer(const OutputLayer&) = delete;
  OutputLayer& operator=(const OutputLayer&) = delete;

  GdkMonitor* monitor() const { return monitor_; }
  // The output's name (xdg-output), empty until the compositor has said it.
  const std::string& name() const { return name_; }
  // The compositor has given the surface its size and it is shown.
  bool configured() const { return width_ > 0 && height_ > 0; }
  // The size the compositor gave, in surface units.
  int width() const { return width_; }
  int height() const { return height_; }
  // GTK's surface of the window, the parent of the drawing surface.
  wl_surface* surface() const;
  // A subsurface joins its parent with the parent's next commit: GTK draws the
  // window again (nothing visible) and commits it.
  void commit_new_subsurface();

  // The xdg-output listener's name event.
  static void on_output_name_for_listener(void* self, zxdg_output_v1* output, const char* name);

private:
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cairo, gpointer self);

  WaylandDisplay& display_;
  GdkMonitor* monitor_;
  GtkWidget* window_ = nullptr;
  zxdg_output_v1* xdg_output_ = nullptr;
  std::string name_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace nivora::platform::wayland
