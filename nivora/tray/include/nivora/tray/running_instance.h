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

namespace nivora::tray {

// The running instance listens on a local socket in its private runtime folder; a second
// start connects to it, which asks for the menu at the pointer. Only processes of the
// same user are heard. (Result<Done>, not Status: Xlib defines that name as a macro.)
Result<Done> open_menu_of_running_instance(const std::filesystem::path& socket);

class SecondStartListener {
public:
  // Listens at `socket` (replacing what a crashed instance left there: the caller holds
  // the single-instance lock); `on_request` runs on the main thread, from GLib's main
  // context, for each request.
  static Result<std::unique_ptr<SecondStartListener>> listen(const std::filesystem::path& socket,
                                                             std::function<void()> on_request);
  ~SecondStartListener();
  SecondStartListener(const SecondStartListener&) = delete;
  SecondStartListener& operator=(const SecondStartListener&) = delete;

private:
  SecondStartListener(std::filesystem::path socket, int fd, std::function<void()> on_request);
  void accept_all();

  std::filesystem::path socket_;
  int fd_;
  std::function<void()> on_request_;
  unsigned watch_ = 0;
};

}  // namespace nivora::tray

#endif
