#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/tray/running_instance.h"
#include "rate_limit.h"
#include "second_start_request.h"

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";
// Datagrams read per wake-up: a flood cannot hold the main thread.
constexpr int MAX_DATAGRAMS_PER_WAKE = 16;
// What is not a request, or comes from another user, costs one line per interval at most.
constexpr int IGNORED_LINES_BURST = 1;
constexpr app::Duration IGNORED_LINES_INTERVAL = std::chrono::seconds(10);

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
  if (code == ENOENT || code == ECONNREFUSED) {
    return Error{socket.string() + ": nenhuma instância escuta aqui (" + system_error_text(code) + ")",
                 ErrorCode::not_found};
  }
  return Error{socket.string() + ": " + call + ": " + system_error_text(code), ErrorCode::io};
}

// The sender's user as the kernel vouches for it, and no descriptor left open: a
// datagram may carry some, and every one received is closed.
std::optional<uid_t> sender_of(msghdr& message) {
  std::optional<uid_t> user;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET) continue;
    if (part->cmsg_type == SCM_CREDENTIALS && part->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
      user = credentials.uid;
    } else if (part->cmsg_type == SCM_RIGHTS) {
      const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
        ::close(fd);
      }
    }
  }
  return user;
}

}  // namespace

struct SecondStartListener::Pacing {
  RateLimit menus{1, MENU_REQUEST_INTERVAL};
  PacedLog foreign{LOG_TARGET, IGNORED_LINES_BURST, IGNORED_LINES_INTERVAL};
  PacedLog unknown{LOG_TARGET, IGNORED_LINES_BURST, IGNORED_LINES_INTERVAL};
};

Result<Done> open_menu_of_running_instance(const std::filesystem::path& socket) {
  auto address = address_of(socket);
  if (!address.ok()) return address.failure();
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return socket_error(socket, "socket", errno);
  const SecondStartRequest request = encode_request(SecondStartCommand::open_menu);
  // Never waits: a running instance whose queue is full (hung, or flooded) is reported.
  const ssize_t sent = ::sendto(fd, request.data(), request.size(), MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value());
  const int code = errno;
  ::close(fd);
  if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK)) {
    return fail(socket.string() + ": a instância em curso não está a receber pedidos", ErrorCode::busy);
  }
  if (sent < 0) return socket_error(socket, "sendto", code);
  return Done{};
}

Result<std::unique_ptr<SecondStartListener>> SecondStartListener::listen(const std::filesystem::path& socket,
                                                                           std::function<void()> on_open_menu) {
  return listen(socket, std::move(on_open_menu), steady_clock());
}

Result<std::unique_ptr<SecondStartListener>> SecondStartListener::listen(const std::filesystem::path& socket,
                                                                           std::function<void()> on_open_menu,
                                                                           const app::Clock& clock) {
  auto address = address_of(socket);
  if (!address.ok()) return address.failure();
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return socket_error(socket, "socket", errno);
  // The kernel then names every datagram's sender.
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    const int code = errno;
    ::close(fd);
    return socket_error(socket, "setsockopt", code);
  }
  // Left over by an instance that crashed; this one holds the lock, so nothing else uses it.
  // unlink removes a link itself, never what it points to.
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT) {
    const int code = errno;
    ::close(fd);
    return socket_error(socket, "unlink", code);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value()) != 0) {
    const int code = errno;
    ::close(fd);
    return socket_error(socket, "bind", code);
  }
  return std::unique_ptr<SecondStartListener>(new SecondStartListener(socket, fd, std::move(on_open_menu), clock));
}

SecondStartListener::SecondStartListener(std::filesystem::path socket, int fd, std::function<void()> on_open_menu,
                                         const app::Clock& clock)
    : socket_(std::move(socket)),
      fd_(fd),
      on_open_menu_(std::move(on_open_menu)),
      clock_(clock),
      pacing_(std::make_unique<Pacing>()) {
  watch_ = g_unix_fd_add(
      fd_, G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<SecondStartListener*>(self)->receive_all();
        return G_SOURCE_CONTINUE;
      },
      this);
}

SecondStartListener::~SecondStartListener() {
  if (watch_ != 0) g_source_remove(watch_);
  ::close(fd_);
  ::unlink(socket_.c_str());
}

void SecondStartListener::receive_all() {
  bool open_menu = false;
  for (int i = 0; i < MAX_DATAGRAMS_PER_WAKE; ++i) {
    // One byte more than a request: a longer datagram shows as longer.
    std::array<std::uint8_t, REQUEST_BYTES + 1> bytes{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // MSG_TRUNC: the datagram's whole length, even beyond the buffer.
    const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (length < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        log::warn_unless_repeated("second-start-receive", LOG_TARGET, "{}: recvmsg: {}", socket_.string(),
                                  system_error_text(errno));
      }
      break;
    }
    // Without a runtime folder the socket lies in a folder others may reach (the
    // temporary one at worst): only this user's processes may open the menu.
    const std::optional<uid_t> sender = sender_of(message);
    const auto size = static_cast<std::size_t>(length);
    if (!sender || *sender != ::getuid()) {
      pacing_->foreign.write(log::Level::warn, clock_.now(), "{}: pedido de outro utilizador ignorado",
                             socket_.string());
    } else if (!decode_request(std::span(bytes.data(), std::min(size, bytes.size())))) {
      pacing_->unknown.write(log::Level::debug, clock_.now(), "{}: {} bytes que não são um pedido ignorados",
                             socket_.string(), size);
    } else {
      open_menu = true;
    }
  }
  // Several starts at once open the menu once.
  if (open_menu && pacing_->menus.admit(clock_.now())) on_open_menu_();
}

}  // namespace nivora::tray
