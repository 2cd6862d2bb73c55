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
  bool configured() const { return width_ > 0 && height_ > 0 && !closed_; }
  // The compositor took the layer away (its output was turned off): it shows nothing
  // more, and is left out until its output goes or comes back.
  bool closed() const { return closed_; }
  // The size the compositor gave, in surface units.
  int width() const { return width_; }
  int height() const { return height_; }
  // GTK's surface of the window, the parent of the drawing surface.
  wl_surface* surface() const;
  // A subsurface joins its parent with the parent's next commit: GTK draws the
  // window again (nothing visible) and commits it.
  void commit_new_subsurface();

  // Where the output is in the compositor's global space, in its logical pixels (as
  // xdg-output says, else as GTK has it).
  GdkRectangle area() const;

  // The xdg-output listener's events.
  void on_output_position(std::int32_t x, std::int32_t y);
  void on_output_size(std::int32_t width, std::int32_t height);
  void on_output_done();
  void on_output_name(const char* name);

private:
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static gboolean on_close(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_output_changed(GObject* monitor, GParamSpec* property, gpointer self);

  WaylandDisplay& display_;
  GdkMonitor* monitor_;
  GtkWidget* window_ = nullptr;
  zxdg_output_v1* xdg_output_ = nullptr;
  std::string name_;
  GdkRectangle area_{};
  GdkRectangle pending_area_{};
  int width_ = 0;
  int height_ = 0;
  bool closed_ = false;
};

}  // namespace nivora::platform::wayland
