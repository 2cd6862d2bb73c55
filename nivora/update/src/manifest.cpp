#include "nivora/update/manifest.h"

#include <limits>

#include "strict_json.h"

namespace nivora::update {
namespace {

using nlohmann::json;

Asset read_asset(const StrictJson& document, const json& value, const std::string& pointer) {
  const json& object = as_object(value);
  Asset asset;
  asset.path = as_string(document.required(object, pointer, "path"));
  asset.sha256 = as_string(document.required(object, pointer, "sha256"));
  asset.size = as_unsigned(document.required(object, pointer, "size"), std::numeric_limits<std::uint64_t>::max());
  return asset;
}

std::optional<Asset> read_optional_asset(const StrictJson& document, const json& object, const char* name) {
  const json* value = document.member(object, "", name);
  if (!value) return std::nullopt;
  return read_asset(document, *value, StrictJson::child_pointer("", name));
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
  const auto document = StrictJson::parse(json_text);
  if (!document) return std::nullopt;
  try {
    const json& root = as_object(document->root());
    return Signed{as_string(document->required(root, "", "manifest")),
                  as_string(document->required(root, "", "signature"))};
  } catch (const InvalidDocument&) {
    return std::nullopt;
  }
}

std::optional<Manifest> parse_manifest(std::string_view json_text) {
  const auto document = StrictJson::parse(json_text);
  if (!document) return std::nullopt;
  try {
    const json& root = as_object(document->root());
    Manifest manifest;
    manifest.v = static_cast<std::uint32_t>(
        as_unsigned(document->required(root, "", "v"), std::numeric_limits<std::uint32_t>::max()));
    manifest.version = as_string(document->required(root, "", "version"));
    manifest.mac = read_optional_asset(*document, root, "mac");
    manifest.windows = read_optional_asset(*document, root, "windows");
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
