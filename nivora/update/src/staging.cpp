#include "nivora/update/staging.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "file_ops.h"
#include "nivora/common/files.h"
#include "nivora/common/folders.h"
#include "nivora/update/text.h"
#include "nivora/update/version.h"
#include "strict_json.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace nivora::update {
namespace {

std::optional<Ready> parse_ready(std::string_view text) {
  const auto document = StrictJson::parse(text);
  if (!document) return std::nullopt;
  try {
    const nlohmann::json& root = as_object(document->root());
    Ready record;
    record.version = as_string(document->required(root, "", "version"));
    record.path = utf8_to_path(as_string(document->required(root, "", "path")));
    if (const nlohmann::json* attempted = document->member(root, "", "attempted")) record.attempted = as_bool(*attempted);
    return record;
  } catch (const InvalidDocument&) {
    return std::nullopt;
  }
}

// The path as UTF-8 text; none when it is not valid Unicode.
std::optional<std::string> path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  if (wide.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  return path_to_utf8(path);
#else
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
#endif
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool is_reserved_device_name(std::string_view name) {
  // The device names apply whatever extension follows, and with trailing spaces.
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const auto device : plain) {
    if (equals_ignoring_ascii_case(stem, device)) return true;
  }
  for (const std::string_view prefix : {"COM", "LPT"}) {
    if (stem.size() < 4 || !equals_ignoring_ascii_case(stem.substr(0, 3), prefix)) continue;
    const std::string_view number = stem.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;  // superscript 1, 2, 3
  }
  return false;
}

}  // namespace

std::optional<std::filesystem::path> staging_folder() {
  auto data = local_data_folder();
  if (!data) return std::nullopt;
  return *data / "updates";
}

std::optional<Ready> read_ready() { return read_ready(staging_folder()); }

std::optional<Ready> read_ready(const std::optional<std::filesystem::path>& staging) {
  if (!staging) return std::nullopt;
  std::ifstream file(*staging / READY_FILE, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !is_valid_utf8(text)) return std::nullopt;
  auto record = parse_ready(text);
  if (!record || !is_newer_version(record->version)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(record->path, error)) return std::nullopt;
  return record;
}

std::optional<std::string> write_ready(const Ready& record) { return write_ready(staging_folder(), record); }

std::optional<std::string> write_ready(const std::optional<std::filesystem::path>& staging, const Ready& record) {
  if (!staging) return std::string(NO_DATA_FOLDER);
  const auto path = path_text(record.path);
  if (!path) return std::string("path contains invalid UTF-8 characters");
  nlohmann::ordered_json object;
  object["version"] = record.version;
  object["path"] = *path;
  object["attempted"] = record.attempted;
  std::string text;
  try {
    text = object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::string("version contains invalid UTF-8 characters");
  }

  OutputFile file;
  if (auto error = file.create(*staging / READY_FILE)) return error;
  if (auto error = file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
    return error;
  return file.close();
}

bool is_safe_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.ends_with('.') || name.ends_with(' ')) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  return !is_reserved_device_name(name);
}

}  // namespace nivora::update
