/*
 * Packs a second-start command into the fixed eight-byte request and reads one back: six magic
 * bytes, a version byte, then the command byte. decode_request accepts only that exact length,
 * magic, version and a known command, so any other datagram yields no command.
 */
#include "second_start_request.h"

#include <algorithm>

namespace nivora::tray {
namespace {

constexpr std::array<std::uint8_t, 6> MAGIC = {'N', 'I', 'V', 'O', 'R', 'A'};
// A later form (commands with arguments) takes the next number; this one ignores it.
constexpr std::uint8_t VERSION = 1;
// The offsets follow the magic: version at 6 and command at 7, and the assert ties them to
// REQUEST_BYTES.
constexpr std::size_t VERSION_AT = MAGIC.size();
constexpr std::size_t COMMAND_AT = VERSION_AT + 1;
static_assert(COMMAND_AT + 1 == REQUEST_BYTES);

bool known(std::uint8_t command) { return command == static_cast<std::uint8_t>(SecondStartCommand::open_menu); }

}  // namespace

SecondStartRequest encode_request(SecondStartCommand command) {
  SecondStartRequest request{};
  std::copy(MAGIC.begin(), MAGIC.end(), request.begin());
  request[VERSION_AT] = VERSION;
  request[COMMAND_AT] = static_cast<std::uint8_t>(command);
  return request;
}

std::optional<SecondStartCommand> decode_request(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != REQUEST_BYTES || !std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin()) ||
      bytes[VERSION_AT] != VERSION || !known(bytes[COMMAND_AT])) {
    return std::nullopt;
  }
  return static_cast<SecondStartCommand>(bytes[COMMAND_AT]);
}

}  // namespace nivora::tray
