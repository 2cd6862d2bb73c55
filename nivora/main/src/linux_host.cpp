#include "linux_host.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "nivora/app/app_state.h"
#include "nivora/common/files.h"
#include "nivora/common/folders.h"
#include "nivora/log.h"
#include "nivora/tray/running_instance.h"
#include "nivora/tray/tray_shell.h"

extern char** environ;

namespace nivora::main {
namespace {

constexpr const char* LOCK_FILE_NAME = "nivora-app.lock";
constexpr const char* SECOND_START_SOCKET_NAME = "nivora-app.socket";

// The lock lives in the per-login runtime folder, like the Windows per-logon mutex.
std::filesystem::path lock_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::filesystem::path(runtime) / LOCK_FILE_NAME;
  const auto data = local_data_folder();
  return (data ? *data : std::filesystem::temp_directory_path()) / LOCK_FILE_NAME;
}

// Beside the lock: the instance that holds one listens on the other.
std::filesystem::path second_start_socket() { return lock_path().parent_path() / SECOND_START_SOCKET_NAME; }

Result<Done> open_with_xdg(const std::string& address) {
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  const int status = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (status != 0) return fail(std::strerror(status), status == ENOENT ? ErrorCode::not_found : ErrorCode::failed);
  // xdg-open hands over to the browser and ends; reap it without waiting here.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return Done{};
}

}  // namespace

std::filesystem::path own_executable() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("nivora-app") : path;
}

LinuxProcessHost::~LinuxProcessHost() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool LinuxProcessHost::stderr_is_terminal() { return log::stderr_is_terminal(); }

std::optional<std::filesystem::path> LinuxProcessHost::data_folder() { return local_data_folder(); }

update::StartOutcome LinuxProcessHost::run_start_updates() { return update::StartOutcome::start_normally; }

Result<Done> LinuxProcessHost::try_single_instance() {
  const std::filesystem::path path = lock_path();
  auto cannot_make = [&](int code) {
    return fail(path.string() + ": " + system_error_text(code), code == ENOENT ? ErrorCode::not_found : ErrorCode::io);
  };
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Never through a link, and never anything but a regular file (a FIFO would block).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return cannot_make(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(path.string() + ": não é um ficheiro normal", ErrorCode::invalid_input);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return fail(path.string() + ": ocupado", ErrorCode::busy);
    return cannot_make(code);
  }
  // Held until the process ends; the kernel releases it even after a crash.
  lock_fd_ = fd;
  return Done{};
}

void LinuxProcessHost::log_window_system() const { log::info(app::PROCESS_LOG_TARGET, "{}", window_system_line_); }

void LinuxProcessHost::notify_running_instance() {
  if (Result<Done> asked = tray::open_menu_of_running_instance(second_start_socket()); !asked.ok()) {
    log::warn(app::PROCESS_LOG_TARGET, "não foi possível abrir o menu da instância em curso: {}", asked.error());
  }
}

std::unique_ptr<app::EventHandler> LinuxProcessHost::start_application(app::Platform& platform, app::EventLoop* loop,
                                                                       std::shared_ptr<render::gpu::Instance> gpu,
                                                                       std::shared_ptr<app::EventProxy> proxy) {
  tray::TrayFacilities facilities;
  facilities.create_tray = &tray::create_native_tray;
  facilities.register_hotkey = tray::hotkey_of(loop);
  facilities.install_folder_writable = [] { return false; };
  facilities.open_web_page = &open_with_xdg;
  facilities.show_error = [](const std::string& title, const std::string& text) {
    log::error(app::APP_LOG_TARGET, "{}: {}", title, text);
  };

  auto listener = tray::SecondStartListener::listen(second_start_socket(), [proxy] { proxy->post(app::OpenMenu{}); });
  if (listener.ok()) {
    second_starts_ = std::move(listener).value();
  } else {
    log::warn(app::PROCESS_LOG_TARGET, "um segundo arranque não poderá abrir o menu: {}", listener.error());
  }

  app::AppSources sources = app::AppSources::system();
  // Updates are Windows packages: no checks, no staged version, no menu entry.
  sources.updates = nullptr;
  sources.staging_folder.reset();
  sources.shell = tray::make_tray_shell(std::move(facilities));
  return std::make_unique<app::AppState>(platform, clock_, std::move(proxy), std::move(gpu), std::move(sources));
}

}  // namespace nivora::main
