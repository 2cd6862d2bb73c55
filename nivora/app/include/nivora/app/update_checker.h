// Starting the daily update check on a background thread. The thread only gets
// a proxy of the event loop and posts UpdateChecked through it when it ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"

namespace nivora::app {

class UpdateChecker {
public:
  virtual ~UpdateChecker() = default;
  // The signing key is usable and an update address is set.
  virtual bool available() const = 0;
  // Starts one check that posts UpdateChecked when it ends; false when the
  // thread could not be started.
  virtual bool start(std::shared_ptr<EventProxy> proxy) = 0;
};

// What the background thread runs: the staged version, none, or a failure text.
using UpdateCheck = std::function<nivora::Result<std::optional<std::string>>()>;

// Checks with nivora/update on a detached thread; `available` reads the key and
// the address afresh (NIVORA_UPDATE_URL may change) each time it is asked.
std::unique_ptr<UpdateChecker> make_background_update_checker();
// The same with a given check and availability, for other sources and tests.
std::unique_ptr<UpdateChecker> make_background_update_checker(std::function<bool()> available,
                                                              UpdateCheck check);

}  // namespace nivora::app
