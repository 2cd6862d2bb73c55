// The program's icon in an XEmbed system tray (the freedesktop System Tray protocol of
// tint2, trayer, stalonetray and older panels), for desktops without a
// StatusNotifierItem host.
//
// It follows the tray manager of the screen: docks when one is there or announces itself
// later, docks again when it is replaced or restarts, and withdraws while `wanted` says
// no (when a StatusNotifierItem host shows the icon). Its X connection is served from
// GLib's default main context, which the program's event loop runs; everything happens
// on the main thread. A manager that misbehaves or dies at any step costs at most the
// icon until the next one; one that sizes, exposes or docks the icon at its own pace
// costs neither frames nor log lines at that pace: the events of a turn are handled
// together, the picture of each size is drawn once, and the lines about docking are
// paced.
#pragma once

// Before Xlib, whose Status macro would rename nivora::Status.
#include "nivora/base/result.h"
#include "nivora/platform/x11/connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "icon_pictures.h"
#include "icon_window.h"
#include "linux/rate_limit.h"

using GSource = struct _GSource;

namespace nivora::tray::xembed {

class SystemTray {
public:
  // `wanted` is asked at every turn; `on_click` runs for a left or right click on the
  // icon; `clock` paces the log lines. Fails without an X display.
  static Result<std::unique_ptr<SystemTray>> start(std::string tooltip, std::function<bool()> wanted,
                                                   std::function<void()> on_click,
                                                   const app::Clock& clock = steady_clock());
  ~SystemTray();
  SystemTray(const SystemTray&) = delete;
  SystemTray& operator=(const SystemTray&) = delete;

  // Whether a tray manager has taken the icon in; its window (None while undocked).
  bool docked() const { return docked_; }
  Window icon_window() const { return icon_ ? icon_->id() : None; }
  // Pictures of the icon drawn so far (one per size the trays gave, while it is kept).
  int pictures_drawn() const { return pictures_.drawn(); }

private:
  SystemTray(std::unique_ptr<platform::x11::Connection> x, std::string tooltip, std::function<bool()> wanted,
             std::function<void()> on_click, const app::Clock& clock);
  struct Source;  // the connection's watch on GLib's main context

  // Whether a turn has work: queued events or a change of `wanted`.
  bool ready();
  // Handles the queued events, then docks or withdraws as the state asks and shows the
  // icon at its last size.
  void turn();
  void handle(const XEvent& event);
  void show_icon();
  // Takes `candidate` (None: nobody) as the tray manager, if it is the selection owner.
  void follow_manager(Window candidate);
  void manager_gone();
  void update();
  void dock();
  void withdraw(const char* why);

  std::unique_ptr<platform::x11::Connection> x_;
  std::string tooltip_;
  std::function<bool()> wanted_;
  std::function<void()> on_click_;
  const app::Clock& clock_;
  PacedLog docking_log_;  // docked and withdrawn, at the manager's pace
  PacedLog manager_log_;  // what went wrong with a manager, at its pace too
  Atom selection_ = None;
  Atom manager_message_ = None;
  Atom opcode_ = None;
  Atom visual_property_ = None;
  Window manager_ = None;
  bool want_ = false;  // `wanted` as last applied
  IconPictures pictures_;  // outlives the icon windows, which come and go with the managers
  std::unique_ptr<IconWindow> icon_;
  // What this turn's events asked of the icon window: its last size, a paint.
  std::optional<std::pair<int, int>> resized_to_;
  bool paint_due_ = false;
  bool docked_ = false;
  bool refused_ = false;  // the manager dropped our icon: wait for another manager
  GSource* source_ = nullptr;
};

}  // namespace nivora::tray::xembed
