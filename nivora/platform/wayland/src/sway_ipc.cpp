/*
 * Talks to sway over its Unix socket through a nonblocking descriptor. request builds the fixed
 * header, sends it, then reads the reply header and payload; every step shares one deadline taken
 * at the start. send_all and read_all loop over partial transfers, retry on EINTR, and poll on
 * EAGAIN until the deadline. The connection is made lazily from request, and any failure closes
 * the socket so the next request starts afresh.
 */
#include "sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace nivora::platform::wayland {
namespace {

constexpr std::array<char, 6> MAGIC = {'i', '3', '-', 'i', 'p', 'c'};
// The magic is followed by two 32-bit fields, payload length then message type: 6 + 4 + 4 = 14
// bytes.
constexpr std::size_t HEADER_BYTES = MAGIC.size() + 2 * sizeof(std::uint32_t);

Error system_failure(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno), ErrorCode::io}; }

// Waits for `events` on `fd` until `deadline`; false when it passed first.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // Whole milliseconds left, truncated. For example, 0.4 ms left becomes 0 and counts as passed,
  // so poll never gets a zero or negative timeout.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd entry{fd, events, 0};
  // A timeout and a poll error both give false, and the caller reports either as a time-out.
  return ::poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

SwayIpc::~SwayIpc() { disconnect(); }

void SwayIpc::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status SwayIpc::connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  // sun_path also needs room for the terminating zero, so a path as long as the buffer is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return fail("SWAYSOCK não cabe num endereço de socket", ErrorCode::invalid_input);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Nonblocking, so send and recv return EAGAIN instead of stalling, and the deadline is kept with
  // poll.
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return system_failure("socket");
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The error text is built before disconnect, since close may change errno.
    Error why = system_failure(path.c_str());
    disconnect();
    return why;
  }
  return Done{};
}

Status SwayIpc::send_all(const void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_for(fd_, POLLOUT, deadline)) return fail("o sway não aceitou o pedido a tempo", ErrorCode::io);
    } else {
      return system_failure("send");
    }
  }
  return Done{};
}

Status SwayIpc::read_all(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::recv(fd_, bytes, size, 0);
    if (got > 0) {
      bytes += got;
      size -= static_cast<std::size_t>(got);
    } else if (got == 0) {
      return fail("o sway fechou a ligação", ErrorCode::io);
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN) {
      if (!wait_for(fd_, POLLIN, deadline)) return fail("o sway não respondeu a tempo", ErrorCode::io);
    } else {
      return system_failure("recv");
    }
  }
  return Done{};
}

Result<std::string> SwayIpc::request(std::uint32_t type) {
  if (fd_ < 0) {
    if (Status made = connect(); !made.ok()) return made.failure();
  }
  // One deadline covers the whole exchange. With 250 ms, time spent sending leaves less for the
  // reply.
  const auto deadline = std::chrono::steady_clock::now() + SWAY_REPLY_TIMEOUT;
  // The header's numbers are in the machine's own byte order.
  std::array<char, HEADER_BYTES> header{};
  const std::uint32_t no_payload = 0;
  std::memcpy(header.data(), MAGIC.data(), MAGIC.size());
  std::memcpy(header.data() + MAGIC.size(), &no_payload, sizeof no_payload);
  std::memcpy(header.data() + MAGIC.size() + sizeof no_payload, &type, sizeof type);
  std::string payload;
  Status done = send_all(header.data(), header.size(), deadline);
  if (done.ok()) done = read_all(header.data(), header.size(), deadline);
  std::uint32_t length = 0;
  std::uint32_t answered = 0;
  if (done.ok()) {
    std::memcpy(&length, header.data() + MAGIC.size(), sizeof length);
    std::memcpy(&answered, header.data() + MAGIC.size() + sizeof length, sizeof answered);
    // The reply must echo the magic and the request's type; any other header means the stream is
    // out of step.
    if (std::memcmp(header.data(), MAGIC.data(), MAGIC.size()) != 0 || answered != type) {
      done = fail("resposta do sway fora do protocolo", ErrorCode::invalid_input);
    } else if (length > MAX_SWAY_REPLY_BYTES) {
      done = fail("resposta do sway demasiado grande", ErrorCode::invalid_input);
    }
  }
  if (done.ok()) {
    // A zero length leaves the payload empty, and read_all returns at once.
    payload.resize(length);
    done = read_all(payload.data(), payload.size(), deadline);
  }
  if (!done.ok()) {
    // Whatever is left of that answer would be read as the next one's start.
    disconnect();
    return done.failure();
  }
  return payload;
}

}  // namespace nivora::platform::wayland
