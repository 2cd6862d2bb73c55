#include "nivora/update/staging.h"

#include <algorithm>
#include <array>

#include "file_ops.h"
#include "nivora/common/files.h"
#include "nivora/common/folders.h"
#include "nivora/update/text.h"
#include "nivora/update/version.h"
#include "ready_json.h"
#include "strict_json.h"

namespace nivora::update {
namespace {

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

bool is_lower_hex_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The record's text; fails when it cannot be read or is too long to be a record.
Result<std::string> read_record_text(const std::filesystem::path& file) {
  InputFile input;
  if (Status opened = input.open(file); !opened.ok()) return opened.failure();
  std::string text;
  std::array<std::uint8_t, 4096> buffer;
  while (true) {
    const Result<std::size_t> count = input.read(buffer);
    if (!count.ok()) return count.failure();
    if (count.value() == 0) return text;
    if (count.value() > MAX_DOCUMENT_BYTES - text.size())
      return fail("registo grande demais", ErrorCode::invalid_input);
    text.append(reinterpret_cast<const char*>(buffer.data()), count.value());
  }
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
  // An unreadable record is no record: the version is simply downloaded again.
  const Result<std::string> text = read_record_text(*staging / READY_FILE);
  if (!text.ok() || !is_valid_utf8(text.value())) return std::nullopt;
  auto record = parse_ready(text.value());
  if (!record || !is_newer_version(record->version) || !is_lower_hex_digest(record->sha256)) return std::nullopt;
  // Only the file this program staged is ever installed, whatever the record says.
  if (record->path != staged_executable_path(*staging, record->version)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(record->path, error)) return std::nullopt;
  return record;
}

Status write_ready(const Ready& record) { return write_ready(staging_folder(), record); }

Status write_ready(const std::optional<std::filesystem::path>& staging, const Ready& record) {
  if (!staging) return fail(NO_DATA_FOLDER, ErrorCode::not_found);
  const Result<std::string> text = ready_to_json(record);
  if (!text.ok()) return text.failure();
  const std::string& bytes = text.value();
  return write_file_atomically(*staging / READY_FILE,
                               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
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

std::optional<std::filesystem::path> staged_executable_path(const std::filesystem::path& staging,
                                                            std::string_view version) {
  if (!is_safe_folder_name(version) || !is_valid_utf8(version)) return std::nullopt;
  return staging / utf8_to_path(std::string(version)) / STAGED_EXECUTABLE;
}

}  // namespace nivora::update
