#include "nivora/app/start_sequence.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "nivora/common/files.h"

namespace nivora::app {

bool has_updated_flag(std::span<const std::string> args) {
  return std::find(args.begin(), args.end(), update::UPDATED_ARGUMENT) != args.end();
}

std::optional<std::string> informational_text(std::span<const std::string> args) {
  const auto given = [&](const char* argument) { return std::find(args.begin(), args.end(), argument) != args.end(); };
  if (given(HELP_ARGUMENT)) {
    return std::string(PRODUCT_LINE) +
           "\n"
           "Pinta cenas animadas da estação sobre o ambiente de trabalho; o menu está no ícone da\n"
           "área de notificação.\n"
           "\n"
           "Opções:\n"
           "  --help     mostra esta ajuda e termina\n"
           "  --version  mostra a versão e termina\n"
           "\n"
           "Variáveis de ambiente: NIVORA_LOG (filtro do registo), NIVORA_STATS (estatísticas dos\n"
           "quadros no registo), NIVORA_GOVERNOR=off (desliga o regulador que baixa a resolução dos\n"
           "campos suaves e os quadros por segundo quando os quadros custam demasiado; para medir).\n";
  }
  if (given(VERSION_ARGUMENT)) return std::string(PRODUCT_LINE) + "\n";
  return std::nullopt;
}

void ProcessHost::print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

LogPlan plan_log_destination(bool stderr_is_terminal, const std::optional<std::filesystem::path>& data_folder) {
  if (stderr_is_terminal || !data_folder) return {};
  return {*data_folder / LOG_FILE_NAME};
}

Result<log::Destination> open_log_file(const std::filesystem::path& file, WriteMode mode) {
  std::error_code ignored;
  // A failure here shows up as the open's own error just below.
  std::filesystem::create_directories(file.parent_path(), ignored);
  Result<FileHandle> opened = open_regular_file_for_writing(file, mode);
  if (!opened.ok()) return with_context(opened.failure(), path_to_utf8(file));
  return log::Destination::owned_file(opened.value().release());
}

LogOpening open_log_destination(const LogPlan& plan, log::ColourChoice colour) {
  if (!plan.file) return {log::Destination::standard_error(colour), std::nullopt};
  Result<log::Destination> file = open_log_file(*plan.file, WriteMode::append);
  if (file.ok()) return {std::move(file).value(), std::nullopt};
  return {log::Destination::standard_error(colour), file.failure()};
}

Status take_single_instance(ProcessHost& host, bool updated) {
  const int attempts = updated ? UPDATED_INSTANCE_ATTEMPTS : INSTANCE_ATTEMPTS;
  Status taken = fail("nenhuma tentativa");
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    taken = host.try_single_instance();
    if (taken.ok()) return taken;
    if (updated) host.clock().sleep_for(INSTANCE_RETRY_DELAY);
  }
  return taken;
}

namespace {

// What a start writes before it holds the lock: a few lines.
constexpr std::uintmax_t MAX_START_LINES_BYTES = 1024 * 1024;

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
  const Result<std::string> whole = read_regular_file(*plan.file, own_from + MAX_START_LINES_BYTES);
  // Without this start's lines (unreadable, or grown past them) the fresh log just starts empty.
  const std::string own_lines = whole.ok() && whole.value().size() >= own_from ? whole.value().substr(own_from) : "";
  {
    Result<FileHandle> fresh = open_regular_file_for_writing(*plan.file, WriteMode::truncate);
    if (!fresh.ok()) return;  // keep appending to the old file
    std::fwrite(own_lines.data(), 1, own_lines.size(), fresh.value().get());
  }
  if (Result<log::Destination> appending = open_log_file(*plan.file, WriteMode::append); appending.ok())
    host.install_logger(filter, std::move(appending).value());
}

}  // namespace

int run_program(ProcessHost& host, std::span<const std::string> args) {
  // Answered before anything else: no log, no lock, no window.
  if (const std::optional<std::string> text = informational_text(args)) {
    host.print(*text);
    return EXIT_SUCCESS_STATUS;
  }
  std::vector<std::string> rejected;
  log::Filter filter = log::Filter::from_environment(&rejected);
  const LogPlan plan = plan_log_destination(host.stderr_is_terminal(), host.data_folder());
  const std::uintmax_t own_from = file_size_or_zero(plan.file);
  LogOpening log_opening = open_log_destination(plan, log::colour_choice_from_environment());
  host.install_logger(filter, std::move(log_opening.destination));
  if (log_opening.file_failure)
    log::warn(PROCESS_LOG_TARGET, "registo em erro padrão: {}", log_opening.file_failure->message);
  for (const std::string& directive : rejected)
    log::warn(PROCESS_LOG_TARGET, "NIVORA_LOG: diretiva ignorada: {}", directive);

  if (host.run_start_updates() == update::StartOutcome::exit_now) return EXIT_SUCCESS_STATUS;

  const bool updated = has_updated_flag(args);
  if (Status lock = take_single_instance(host, updated); !lock.ok()) {
    if (lock.code() == ErrorCode::busy) {
      log::info(PROCESS_LOG_TARGET, ALREADY_RUNNING_LINE);
      // After an update hand-over the old instance is on its way out: nothing to open.
      if (!updated) host.notify_running_instance();
      return EXIT_SUCCESS_STATUS;
    }
    // A lock that cannot be made (read-only or odd runtime folder) must not keep the
    // program from starting at all: it runs, only without the second-start guard.
    log::warn(PROCESS_LOG_TARGET, "sem proteção contra uma segunda instância: {}", lock.error());
  }
  start_fresh_log(host, plan, filter, own_from);
  log::info(PROCESS_LOG_TARGET, PRODUCT_LINE);

  Result<std::unique_ptr<EventLoop>> created = host.create_event_loop();
  if (!created.ok()) {
    log::error(PROCESS_LOG_TARGET, "não foi possível iniciar o ciclo de eventos: {}", created.error());
    std::fflush(stdout);
    std::fflush(stderr);
    return EXIT_EVENT_LOOP_FAILED;
  }
  std::unique_ptr<EventLoop> loop = std::move(created).value();
  std::unique_ptr<EventHandler> app = host.create_application(loop->proxy());
  if (const Status ran = loop->run(*app); !ran.ok())
    log::error(PROCESS_LOG_TARGET, "ciclo de eventos terminou com erro: {}", ran.error());
  app.reset();
  return EXIT_SUCCESS_STATUS;
}

}  // namespace nivora::app
