#include "nivora/update/version.h"

#include <algorithm>
#include <limits>

namespace nivora::update {
namespace {

std::uint64_t parse_piece(std::string_view piece) {
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  for (const char c : piece) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> parse_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+"));
  std::vector<std::uint64_t> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    numbers.push_back(parse_piece(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view text, std::string_view current) {
  const auto offered = parse_version(text);
  const auto running = parse_version(current);
  const std::size_t length = std::max(offered.size(), running.size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t a = i < offered.size() ? offered[i] : 0;
    const std::uint64_t b = i < running.size() ? running[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

}  // namespace nivora::update
