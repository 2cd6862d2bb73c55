// What a second start sends to the running instance: one datagram of a fixed form, a
// magic word, the form's version and a command. Anything else is not a request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nivora::tray {

enum class SecondStartCommand : std::uint8_t {
  open_menu = 1,  // the tray menu at the pointer, as a click on the icon
};

inline constexpr std::size_t REQUEST_BYTES = 8;
using SecondStartRequest = std::array<std::uint8_t, REQUEST_BYTES>;

SecondStartRequest encode_request(SecondStartCommand command);
// The command of a request of this version; nothing for any other bytes.
std::optional<SecondStartCommand> decode_request(std::span<const std::uint8_t> bytes);

}  // namespace nivora::tray
