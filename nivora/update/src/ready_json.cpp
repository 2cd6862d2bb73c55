#include "ready_json.h"

#include <nlohmann/json.hpp>

#include "nivora/common/files.h"
#include "nivora/update/text.h"
#include "strict_json.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace nivora::update {
namespace {

// The path as UTF-8 text; fails when it is not valid Unicode.
Result<std::string> path_text(const std::filesystem::path& path) {
  const Error invalid = fail("path contains invalid UTF-8 characters", ErrorCode::invalid_input);
#ifdef _WIN32
  const std::wstring& wide = path.native();
  if (wide.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return invalid;
  return path_to_utf8(path);
#else
  if (!is_valid_utf8(path.native())) return invalid;
  return path.native();
#endif
}

}  // namespace

std::optional<Ready> parse_ready(std::string_view text) {
  const auto document = parse_strict_json(text);
  if (!document) return std::nullopt;
  try {
    const nlohmann::json& root = as_object(*document);
    Ready record;
    record.version = as_string(required_member(root, "version"));
    record.path = utf8_to_path(as_string(required_member(root, "path")));
    if (const nlohmann::json* attempted = member(root, "attempted")) record.attempted = as_bool(*attempted);
    if (const nlohmann::json* sha256 = member(root, "sha256")) record.sha256 = as_string(*sha256);
    return record;
  } catch (const InvalidDocument&) {
    return std::nullopt;
  }
}

Result<std::string> ready_to_json(const Ready& record) {
  const Result<std::string> path = path_text(record.path);
  if (!path.ok()) return path.failure();
  nlohmann::ordered_json object;
  object["version"] = record.version;
  object["path"] = path.value();
  object["attempted"] = record.attempted;
  object["sha256"] = record.sha256;
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return fail("version contains invalid UTF-8 characters", ErrorCode::invalid_input);
  }
}

}  // namespace nivora::update
