// The signed update document and the manifest inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::update {

// One downloadable package.
struct Asset {
  std::string path;    // relative to the base address, no leading "/"
  std::string sha256;  // 64 hexadecimal characters, either case
  std::uint64_t size = 0;
};

struct Manifest {
  std::uint32_t v = 0;  // format number; only 1 is accepted
  std::string version;
  std::optional<Asset> mac;
  std::optional<Asset> windows;
};

// What the server serves: the manifest bytes and their signature, both base64url.
struct Signed {
  std::string manifest;
  std::string signature;
};

// Parsing follows one rule for all three records: members in any order, unknown
// members ignored, a listed member that is duplicated, missing (when required) or
// of another JSON type makes the document invalid (none).
std::optional<Signed> parse_signed(std::string_view json_text);
std::optional<Manifest> parse_manifest(std::string_view json_text);

// `v` is 1 and every present asset has a path without ".." that does not begin
// with "/" and a sha256 text of exactly 64 bytes.
bool manifest_is_valid(const Manifest& manifest);

// Compact JSON forms, as the release tool writes them.
std::string to_json(const Manifest& manifest);
std::string to_json(const Signed& document);

}  // namespace nivora::update
