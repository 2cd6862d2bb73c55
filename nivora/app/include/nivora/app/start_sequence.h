// The process from its start to the moment the event loop takes over, and back:
// logging, the update housekeeping and hand-off, the single-instance rule, the
// event loop and the application state. Each platform's entry point provides a
// ProcessHost and returns what run_program returns.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/base/version.h"
#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/update/install.h"

namespace nivora::app {

inline constexpr const char* PROCESS_LOG_TARGET = "nivora_app";
inline constexpr const char* PRODUCT_LINE = PRODUCT_NAME_AND_VERSION;
inline constexpr const char* LOG_FILE_NAME = "nivora.log";
#ifdef _WIN32
inline constexpr const char* ALREADY_RUNNING_LINE =
    "o Nivora App já está a correr; use Ctrl+Alt+Win+K para abrir o menu";
#else
// Linux desktops call the Windows key Super.
inline constexpr const char* ALREADY_RUNNING_LINE =
    "o Nivora App já está a correr; use Ctrl+Alt+Super+K para abrir o menu";
#endif

inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_EVENT_LOOP_FAILED = 1;

// The single-instance lock: one attempt normally; after an update hand-over the
// previous instance may still be closing, so the new one keeps trying for about 10 s.
inline constexpr int INSTANCE_ATTEMPTS = 1;
inline constexpr int UPDATED_INSTANCE_ATTEMPTS = 50;
inline constexpr Duration INSTANCE_RETRY_DELAY = std::chrono::milliseconds(200);

inline constexpr const char* HELP_ARGUMENT = "--help";
inline constexpr const char* VERSION_ARGUMENT = "--version";

// True when one argument is exactly "--updated" (the entry point has already
// split the command line by the system's quoting rules).
bool has_updated_flag(std::span<const std::string> args);

// The text "--help" or "--version" asks for (each an exact argument, like
// "--updated"; help when both are given); none for a normal start.
std::optional<std::string> informational_text(std::span<const std::string> args);

// Where log records go: a file, or standard error when `file` is empty.
struct LogPlan {
  std::optional<std::filesystem::path> file;
};

// Standard error when it is a terminal or there is no data folder, otherwise
// nivora.log in the data folder.
LogPlan plan_log_destination(bool stderr_is_terminal,
                             const std::optional<std::filesystem::path>& data_folder);

// Creates the file's folder (errors ignored) and opens the file; only a regular file is
// used, never one reached through a link at its name.
Result<log::Destination> open_log_file(const std::filesystem::path& file, WriteMode mode);

// Where records go, and why the planned file is not used when standard error stands in for it.
struct LogOpening {
  log::Destination destination;
  std::optional<Error> file_failure;
};

// The plan's file opened for appending; standard error when there is none or it cannot be opened.
LogOpening open_log_destination(const LogPlan& plan, log::ColourChoice colour);

// What one platform's entry point provides to the start sequence.
class ProcessHost {
public:
  virtual ~ProcessHost() = default;
  virtual bool stderr_is_terminal() = 0;
  // Writes the answer to "--help" or "--version" where the user who started the
  // program reads it (standard output).
  virtual void print(std::string_view text);
  // The per-user local data folder ("Nivora App" inside it); none when the lookup fails.
  virtual std::optional<std::filesystem::path> data_folder() = 0;
  // Installs the process-wide logger.
  virtual void install_logger(log::Filter filter, log::Destination destination) {
    log::install(std::move(filter), std::move(destination));
  }
  // Staging cleanup, the previous executable, and the pending install.
  virtual update::StartOutcome run_start_updates() { return update::run_start_updates(); }
  // One attempt at the single-instance lock; ok when this process now holds it (it keeps
  // it until the process ends), `busy` when another instance does, any other failure
  // when the lock itself cannot be made (its name and the reason in the message).
  virtual Status try_single_instance() = 0;
  // A second start: asks the instance that holds the lock to open its menu at the
  // pointer, so that starting the program again shows something.
  virtual void notify_running_instance() {}
  virtual Clock& clock() = 0;
  // Creates the event loop on this thread (which also makes the process
  // per-monitor DPI aware).
  virtual Result<std::unique_ptr<EventLoop>> create_event_loop() = 0;
  // The application state for the loop's proxy (the host owns the platform and
  // the GPU instance it hands to the state, and outlives it).
  virtual std::unique_ptr<EventHandler> create_application(std::shared_ptr<EventProxy> proxy) = 0;
};

// Tries the lock once, or with "--updated" up to 50 times with a 200 ms sleep
// after each failed attempt; the last attempt's result.
Status take_single_instance(ProcessHost& host, bool updated);

// The whole life of the process; returns the exit status.
int run_program(ProcessHost& host, std::span<const std::string> args);

}  // namespace nivora::app
