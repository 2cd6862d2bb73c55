#include <chrono>
#include <cstdlib>

#include "nivora/app/app_state.h"
#include "nivora/app/process_cpu_time.h"
#include "nivora/i18n/language.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/update/staging.h"

namespace nivora::app {
namespace {

constexpr const char* BUILT_IN_WEBSITE = "https://nivora.app";

}  // namespace

std::string website_address(const char* server_variable) {
  std::string address = server_variable != nullptr ? server_variable : "";
  if (address.find_first_not_of(" \t\r\n") == std::string::npos) address = BUILT_IN_WEBSITE;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

bool stats_requested(const std::function<const char*(const char*)>& getenv) {
  return getenv("NIVORA_STATS") != nullptr;
}

AppSources AppSources::system() {
  AppSources sources;
  sources.prefs_file = prefs_path();
  sources.staging_folder = update::staging_folder();
  sources.ui_languages = system_ui_languages();
  sources.season = [] { return season_now(); };
  sources.stats_enabled = stats_requested([](const char* name) { return std::getenv(name); });
  sources.governor_enabled = app::governor_enabled(std::getenv(GOVERNOR_VARIABLE));
  sources.process_cpu_time = app::process_cpu_time;
  sources.seed_time_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  sources.updates = make_background_update_checker();
  sources.shell = std::make_unique<Shell>();
  sources.website = website_address(std::getenv("NIVORA_SERVER"));
  return sources;
}

}  // namespace nivora::app
