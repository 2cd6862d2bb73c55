// What a second start of the program says to the one that runs.
#pragma once

#include "nivora/base/result.h"

#ifdef _WIN32

namespace nivora::tray {

// Asks the running instance to open its tray menu at the pointer, as a click on its icon
// would, so that starting the program again is never a silent no-op.
Status open_menu_of_running_instance();

}  // namespace nivora::tray

#else

#include <filesystem>
#include <functional>
#include <memory>

#include "nivora/app/event_loop.h"

namespace nivora::tray {

// The running instance listens on a local datagram socket in its private runtime
// folder; a second start sends it a request to open the menu at the pointer. Only
// requests of this program's form from processes of the same user are heard.
// (Result<Done>, not Status: Xlib defines that name as a macro.) Fails without waiting
// when nothing listens or the running instance does not take requests.
Result<Done> open_menu_of_running_instance(const std::filesystem::path& socket);

// Any process of the user can write to the socket, at any pace: the menu opens at most
// once per interval.
inline constexpr app::Duration MENU_REQUEST_INTERVAL = std::chrono::seconds(1);

class SecondStartListener {
public:
  // Listens at `socket` (replacing what a crashed instance left there: the caller holds
  // the single-instance lock); `on_open_menu` runs on the main thread, from GLib's main
  // context, when a request is heard. `clock` paces the menus (the steady clock when
  // not given).
  static Result<std::unique_ptr<SecondStartListener>> listen(const std::filesystem::path& socket,
                                                             std::function<void()> on_open_menu);
  static Result<std::unique_ptr<SecondStartListener>> listen(const std::filesystem::path& socket,
                                                             std::function<void()> on_open_menu,
                                                             const app::Clock& clock);
  ~SecondStartListener();
  SecondStartListener(const SecondStartListener&) = delete;
  SecondStartListener& operator=(const SecondStartListener&) = delete;

private:
  struct Pacing;  // the menu's rate limit and the log lines about ignored datagrams

  SecondStartListener(std::filesystem::path socket, int fd, std::function<void()> on_open_menu,
                      const app::Clock& clock);
  void receive_all();

  std::filesystem::path socket_;
  int fd_;
  std::function<void()> on_open_menu_;
  const app::Clock& clock_;
  std::unique_ptr<Pacing> pacing_;
  unsigned watch_ = 0;
};

}  // namespace nivora::tray

#endif
