// XSETTINGS as a settings daemon writes them, for the tests of their decoding.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nivora::platform::x11 {

// The _XSETTINGS_SETTINGS bytes of a few settings, in either byte order.
class Settings {
public:
  // A nonzero declared_count is written as the header's count in place of the number of settings
  // actually added, so the header can claim more or fewer settings than the body holds.
  explicit Settings(bool big_endian, std::uint32_t declared_count = 0)
      : big_endian_(big_endian), declared_count_(declared_count) {}
  Settings& integer(std::string_view name, std::int32_t value) {
    // Writes the type byte, a zero byte, the name length, the padded name and the last-change
    // serial; the value bytes follow.
    header(0, name);
    put(static_cast<std::uint32_t>(value), 4);
    return *this;
  }
  Settings& text(std::string_view name, std::string_view value) {
    header(1, name);
    put(static_cast<std::uint32_t>(value.size()), 4);
    padded(value);
    return *this;
  }
  Settings& color(std::string_view name) {
    header(2, name);
    // Four 16-bit channels, written in the builder's byte order.
    put(0xFFFF, 2), put(0, 2), put(0, 2), put(0xFFFF, 2);
    return *this;
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    // A second builder with the same byte order, so put() writes the header fields in that order
    // too.
    Settings start(big_endian_);
    // The 12-byte header: a byte-order byte (1 for big-endian, 0 for little), three zero bytes,
    // the serial and the count.
    start.body_.push_back(big_endian_ ? 1 : 0);
    start.body_.insert(start.body_.end(), {0, 0, 0});
    start.put(7, 4);  // serial
    start.put(declared_count_ != 0 ? declared_count_ : count_, 4);
    out = start.body_;
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

private:
  void header(std::uint8_t type, std::string_view name) {
    ++count_;
    body_.push_back(type);
    body_.push_back(0);
    put(static_cast<std::uint32_t>(name.size()), 2);
    padded(name);
    put(1, 4);  // last-change serial
  }
  // Writes the low `width` bytes of `value`: 0x0102 at width 2 gives 01 02 in big-endian order and
  // 02 01 in little-endian order.
  void put(std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (big_endian_ ? width - 1 - i : i);
      body_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  // Pads to a multiple of 4 of the whole body, not of `text`. This works because every field
  // before it keeps the body aligned: a 2-byte name after the 4-byte prefix gives 6 bytes, padded
  // to 8.
  void padded(std::string_view text) {
    body_.insert(body_.end(), text.begin(), text.end());
    while (body_.size() % 4 != 0) body_.push_back(0);
  }

  bool big_endian_;
  std::uint32_t declared_count_;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> body_;
};

}  // namespace nivora::platform::x11
