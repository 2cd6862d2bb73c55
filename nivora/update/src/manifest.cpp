#include "nivora/update/manifest.h"

#include <limits>

#include "strict_json.h"

namespace nivora::update {
namespace {

using nlohmann::json;

Asset read_asset(const json& value) {
  const json& object = as_object(value);
  Asset asset;
  asset.path = as_string(required_member(object, "path"));
  asset.sha256 = as_string(required_member(object, "sha256"));
  asset.size = as_unsigned(required_member(object, "size"), std::numeric_limits<std::uint64_t>::max());
  return asset;
}

std::optional<Asset> read_optional_asset(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) return std::nullopt;
  return read_asset(*value);
}

bool asset_is_valid(const Asset& asset) {
  return asset.path.find("..") == std::string::npos && !asset.path.starts_with('/') && asset.sha256.size() == 64;
}

json asset_json(const Asset& asset) {
  json object = json::object();
  object["path"] = asset.path;
  object["sha256"] = asset.sha256;
  object["size"] = asset.size;
  return object;
}

}  // namespace

std::optional<Signed> parse_signed(std::string_view json_text) {
  const auto document = parse_strict_json(json_text);
  if (!document) return std::nullopt;
  try {
    const json& root = as_object(*document);
    return Signed{as_string(required_member(root, "manifest")), as_string(required_member(root, "signature"))};
  } catch (const InvalidDocument&) {
    return std::nullopt;
  }
}

std::optional<Manifest> parse_manifest(std::string_view json_text) {
  const auto document = parse_strict_json(json_text);
  if (!document) return std::nullopt;
  try {
    const json& root = as_object(*document);
    Manifest manifest;
    manifest.v =
        static_cast<std::uint32_t>(as_unsigned(required_member(root, "v"), std::numeric_limits<std::uint32_t>::max()));
    manifest.version = as_string(required_member(root, "version"));
    manifest.mac = read_optional_asset(root, "mac");
    manifest.windows = read_optional_asset(root, "windows");
    return manifest;
  } catch (const InvalidDocument&) {
    return std::nullopt;
  }
}

bool manifest_is_valid(const Manifest& manifest) {
  if (manifest.v != 1) return false;
  if (manifest.mac && !asset_is_valid(*manifest.mac)) return false;
  if (manifest.windows && !asset_is_valid(*manifest.windows)) return false;
  return true;
}

std::string to_json(const Manifest& manifest) {
  json object = json::object();
  object["v"] = manifest.v;
  object["version"] = manifest.version;
  if (manifest.mac) object["mac"] = asset_json(*manifest.mac);
  if (manifest.windows) object["windows"] = asset_json(*manifest.windows);
  return object.dump();
}

std::string to_json(const Signed& document) {
  json object = json::object();
  object["manifest"] = document.manifest;
  object["signature"] = document.signature;
  return object.dump();
}

}  // namespace nivora::update
