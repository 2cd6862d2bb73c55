// The tray menu's commands land here, on the main thread.
#include "nivora/app/app_state.h"
#include "nivora/log.h"

namespace nivora::app {

void AppState::run_command(std::string_view id, LoopControl& /*loop*/) {
  // The commands (effect, intensity, snow settings, pause, special, start at
  // login, update, quit) are executed by the tray module's command code.
  log::debug(APP_LOG_TARGET, "comando {} sem destino", id);
}

}  // namespace nivora::app
