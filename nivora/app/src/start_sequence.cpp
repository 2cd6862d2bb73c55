#include "nivora/app/start_sequence.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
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
    if (auto file = log::Destination::file(path_to_utf8(*plan.file), log::Destination::FileMode::append)) {
      return std::move(*file);
    }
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

namespace {

std::uintmax_t file_size_or_zero(const std::optional<std::filesystem::path>& file) {
  std::error_code ec;
  const std::uintmax_t size = file ? std::filesystem::file_size(*file, ec) : 0;
  return ec ? 0 : size;
}

// The log starts afresh with each running instance. Until this process holds the
// single-instance lock it only appends, so a second start cannot wipe the log of the
// instance that runs; once it holds the lock, the file is cut back to this start's lines.
void start_fresh_log(ProcessHost& host, const LogPlan& plan, const log::Filter& filter, std::uintmax_t own_from) {
  if (!plan.file) return;
  std::string own_lines;
  {
    std::ifstream in(*plan.file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(own_from));
    own_lines.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string path = path_to_utf8(*plan.file);
  {
    auto fresh = log::Destination::file(path);
    if (!fresh) return;  // keep appending to the old file
    std::fwrite(own_lines.data(), 1, own_lines.size(), fresh->stream());
  }
  if (auto appending = log::Destination::file(path, log::Destination::FileMode::append)) {
    host.install_logger(filter, std::move(*appending));
  }
}

}  // namespace

int run_program(ProcessHost& host, std::span<const std::string> args) {
  std::vector<std::string> rejected;
  log::Filter filter = log::Filter::from_environment(&rejected);
  const LogPlan plan = plan_log_destination(host.stderr_is_terminal(), host.data_folder());
  const std::uintmax_t own_from = file_size_or_zero(plan.file);
  host.install_logger(filter, open_log_destination(plan, log::colour_choice_from_environment()));
  for (const std::string& directive : rejected)
    log::warn(PROCESS_LOG_TARGET, "NIVORA_LOG: diretiva ignorada: {}", directive);

  if (host.run_start_updates() == update::StartOutcome::exit_now) return EXIT_SUCCESS_STATUS;

  const bool updated = has_updated_flag(args);
  if (!take_single_instance(host, updated)) {
    log::info(PROCESS_LOG_TARGET, ALREADY_RUNNING_LINE);
    // After an update hand-over the old instance is on its way out: nothing to open.
    if (!updated) host.notify_running_instance();
    return EXIT_SUCCESS_STATUS;
  }
  start_fresh_log(host, plan, filter, own_from);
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
