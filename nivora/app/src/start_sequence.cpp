#include "nivora/app/start_sequence.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "nivora/common/files.h"

namespace nivora::app {

bool has_updated_flag(std::span<const std::string> args) {
  return std::find(args.begin(), args.end(), update::UPDATED_ARGUMENT) != args.end();
}

LogPlan plan_log_destination(bool stderr_is_terminal, const std::optional<std::filesystem::path>& data_folder) {
  if (stderr_is_terminal || !data_folder) return {};
  return {*data_folder / LOG_FILE_NAME};
}

log::Destination open_log_destination(const LogPlan& plan, log::ColourChoice colour) {
  if (plan.file) {
    std::error_code ignored;
    std::filesystem::create_directories(plan.file->parent_path(), ignored);
    if (auto file = log::Destination::file(path_to_utf8(*plan.file))) return std::move(*file);
  }
  return log::Destination::standard_error(colour);
}

bool take_single_instance(ProcessHost& host, bool updated) {
  const int attempts = updated ? UPDATED_INSTANCE_ATTEMPTS : INSTANCE_ATTEMPTS;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (host.try_single_instance()) return true;
    if (updated) host.clock().sleep_for(INSTANCE_RETRY_DELAY);
  }
  return false;
}

int run_program(ProcessHost& host, std::span<const std::string> args) {
  std::vector<std::string> rejected;
  log::Filter filter = log::Filter::from_environment(&rejected);
  const LogPlan plan = plan_log_destination(host.stderr_is_terminal(), host.data_folder());
  host.install_logger(std::move(filter), open_log_destination(plan, log::colour_choice_from_environment()));
  for (const std::string& directive : rejected)
    log::warn(PROCESS_LOG_TARGET, "NIVORA_LOG: diretiva ignorada: {}", directive);

  if (host.run_start_updates() == update::StartOutcome::exit_now) return EXIT_SUCCESS_STATUS;

  if (!take_single_instance(host, has_updated_flag(args))) {
    log::info(PROCESS_LOG_TARGET, ALREADY_RUNNING_LINE);
    return EXIT_SUCCESS_STATUS;
  }
  log::info(PROCESS_LOG_TARGET, PRODUCT_LINE);

  std::string error;
  std::unique_ptr<EventLoop> loop = host.create_event_loop(error);
  if (!loop) {
    log::error(PROCESS_LOG_TARGET, "não foi possível iniciar o ciclo de eventos: {}", error);
    std::fflush(stdout);
    std::fflush(stderr);
    return EXIT_EVENT_LOOP_FAILED;
  }
  std::unique_ptr<EventHandler> app = host.create_application(loop->proxy());
  if (auto failure = loop->run(*app)) log::error(PROCESS_LOG_TARGET, "ciclo de eventos terminou com erro: {}", *failure);
  app.reset();
  return EXIT_SUCCESS_STATUS;
}

}  // namespace nivora::app
