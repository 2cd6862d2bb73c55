// A client of sway's (and i3's) IPC socket: one request, one answer, each read within
// a short time so that a compositor that stalls never holds up the frame loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "nivora/base/result.h"

namespace nivora::platform::wayland {

inline constexpr std::uint32_t SWAY_GET_TREE = 4;
// sway's answers are tens of KiB on a busy desktop; more than this is refused.
inline constexpr std::uint32_t MAX_SWAY_REPLY_BYTES = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds SWAY_REPLY_TIMEOUT{250};

class SwayIpc {
public:
  explicit SwayIpc(std::filesystem::path socket) : socket_(std::move(socket)) {}
  ~SwayIpc();
  SwayIpc(const SwayIpc&) = delete;
  SwayIpc& operator=(const SwayIpc&) = delete;

  // The payload of the answer to `type` (with no payload of its own). The connection
  // is made on first use and made again after a failure.
  Result<std::string> request(std::uint32_t type);

private:
  Status connect();
  void disconnect();
  Status send_all(const void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);
  Status read_all(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

  std::filesystem::path socket_;
  int fd_ = -1;
};

}  // namespace nivora::platform::wayland
