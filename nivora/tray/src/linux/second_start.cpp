#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/tray/running_instance.h"

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";
// Requests accepted per wake-up: a flood of connections cannot hold the main thread.
constexpr int MAX_ACCEPTS_PER_WAKE = 16;
constexpr int LISTEN_BACKLOG = 8;

Result<sockaddr_un> address_of(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    return fail(text + ": caminho longo demais para um socket", ErrorCode::invalid_input);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Error socket_error(const std::filesystem::path& socket, const char* call, int code) {
  return Error{socket.string() + ": " + call + ": " + system_error_text(code),
               code == ENOENT || code == ECONNREFUSED ? ErrorCode::not_found : ErrorCode::io};
}

}  // namespace

Result<Done> open_menu_of_running_instance(const std::filesystem::path& socket) {
  auto address = address_of(socket);
  if (!address.ok()) return address.failure();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return socket_error(socket, "socket", errno);
  // The listener only accepts: the connection is the whole request.
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value());
  const int code = errno;
  ::close(fd);
  if (connected != 0) return socket_error(socket, "connect", code);
  return Done{};
}

Result<std::unique_ptr<SecondStartListener>> SecondStartListener::listen(const std::filesystem::path& socket,
                                                                           std::function<void()> on_request) {
  auto address = address_of(socket);
  if (!address.ok()) return address.failure();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return socket_error(socket, "socket", errno);
  // Left over by an instance that crashed; this one holds the lock, so nothing else uses it.
  // unlink removes a link itself, never what it points to.
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT) {
    const int code = errno;
    ::close(fd);
    return socket_error(socket, "unlink", code);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value()) != 0 ||
      ::listen(fd, LISTEN_BACKLOG) != 0) {
    const int code = errno;
    ::close(fd);
    return socket_error(socket, "bind", code);
  }
  return std::unique_ptr<SecondStartListener>(new SecondStartListener(socket, fd, std::move(on_request)));
}

SecondStartListener::SecondStartListener(std::filesystem::path socket, int fd, std::function<void()> on_request)
    : socket_(std::move(socket)), fd_(fd), on_request_(std::move(on_request)) {
  watch_ = g_unix_fd_add(
      fd_, G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<SecondStartListener*>(self)->accept_all();
        return G_SOURCE_CONTINUE;
      },
      this);
}

SecondStartListener::~SecondStartListener() {
  if (watch_ != 0) g_source_remove(watch_);
  ::close(fd_);
  ::unlink(socket_.c_str());
}

void SecondStartListener::accept_all() {
  bool requested = false;
  for (int i = 0; i < MAX_ACCEPTS_PER_WAKE; ++i) {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
        log::warn_unless_repeated("second-start-accept", LOG_TARGET, "{}: accept: {}", socket_.string(), system_error_text(errno));
      }
      break;
    }
    // Without a runtime folder the socket lies in a folder others may reach (the
    // temporary one at worst): only this user's processes may open the menu.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                           credentials.uid == ::getuid();
    ::close(peer);
    if (same_user) {
      requested = true;
    } else {
      log::warn_unless_repeated("second-start-peer", LOG_TARGET, "{}: pedido de outro utilizador ignorado", socket_.string());
    }
  }
  // Several starts at once open the menu once.
  if (requested) on_request_();
}

}  // namespace nivora::tray
