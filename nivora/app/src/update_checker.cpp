#include "nivora/app/update_checker.h"

#include <system_error>
#include <thread>

#include "nivora/log.h"
#include "nivora/update/check.h"
#include "nivora/update/settings.h"

namespace nivora::app {
namespace {

class BackgroundUpdateChecker final : public UpdateChecker {
public:
  BackgroundUpdateChecker(std::function<bool()> available, UpdateCheck check)
      : available_(std::move(available)), check_(std::move(check)) {}

  bool available() const override { return available_(); }

  bool start(std::shared_ptr<EventProxy> proxy) override {
    try {
      // Detached: quitting must not wait for a slow server. The thread shares
      // nothing with the state; a post after the loop ended is simply dropped.
      std::thread([check = check_, proxy = std::move(proxy)] {
        std::optional<std::string> version;
        const auto result = check();
        if (result.ok()) {
          version = result.value();
        } else {
          log::info("nivora_app::update", "atualizações: {}", result.error());
        }
        proxy->post(UpdateChecked{std::move(version)});
      }).detach();
      return true;
    } catch (const std::system_error& e) {
      log::warn("nivora_app::update", "atualizações: não foi possível iniciar a verificação: {}", e.what());
      return false;
    }
  }

private:
  std::function<bool()> available_;
  UpdateCheck check_;
};

}  // namespace

std::unique_ptr<UpdateChecker> make_background_update_checker() {
  return make_background_update_checker(
      [] { return update::update_key().has_value() && update::update_base_url().has_value(); },
      [] { return update::check_for_update(); });
}

std::unique_ptr<UpdateChecker> make_background_update_checker(std::function<bool()> available,
                                                              UpdateCheck check) {
  return std::make_unique<BackgroundUpdateChecker>(std::move(available), std::move(check));
}

}  // namespace nivora::app
