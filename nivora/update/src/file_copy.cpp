#include <system_error>
#include <vector>

#include "file_ops.h"
#include "nivora/common/files.h"
#include "nivora/update/check.h"
#include "nivora/update/sha256.h"

namespace nivora::update {
namespace {

// Feeds every byte of `from` to `sink`, a piece at a time; the first error ends it.
template <typename Sink>
std::optional<std::string> stream_file(const std::filesystem::path& from, const Sink& sink) {
  InputFile input;
  if (auto error = input.open(from)) return error;
  std::vector<std::uint8_t> buffer(DOWNLOAD_PIECE);
  while (true) {
    std::size_t count = 0;
    if (auto error = input.read(buffer, count)) return error;
    if (count == 0) return std::nullopt;
    if (auto error = sink(std::span<const std::uint8_t>(buffer.data(), count))) return error;
  }
}

}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  // A file or link left at the temporary name by an interrupted write goes; anything
  // else there makes the exclusive creation below fail.
  delete_file(temporary);
  OutputFile file;
  if (auto error = file.create_new(temporary)) return error;
  std::optional<std::string> error = file.write(bytes);
  if (!error) error = file.sync();
  if (auto closed = file.close(); !error) error = closed;
  if (!error) {
    if (const Status replaced = replace_file(temporary, target); !replaced.ok()) error = replaced.error();
  }
  if (error) delete_file(temporary);
  return error;
}

std::optional<std::string> file_sha256(const std::filesystem::path& path, std::string& digest_hex) {
  Sha256 digest;
  if (auto error = stream_file(path, [&](std::span<const std::uint8_t> piece) -> std::optional<std::string> {
        digest.update(piece);
        return std::nullopt;
      }))
    return error;
  digest_hex = digest.finish_hex();
  return std::nullopt;
}

std::optional<std::string> copy_verified(const std::filesystem::path& from, const std::filesystem::path& to,
                                         [[maybe_unused]] const std::filesystem::path& mode_from,
                                         const std::string& expected_sha256) {
  OutputFile output;
  if (auto error = output.create(to)) return error;
  Sha256 digest;
  std::optional<std::string> error = stream_file(from, [&](std::span<const std::uint8_t> piece) {
    digest.update(piece);
    return output.write(piece);
  });
  if (auto closed = output.close(); !error) error = closed;
  if (error) return error;
  if (digest.finish_hex() != expected_sha256) return std::string(PACKAGE_CHANGED);
#ifndef _WIN32
  std::error_code ignored;
  const auto mode = std::filesystem::status(mode_from, ignored).permissions();
  if (!ignored) std::filesystem::permissions(to, mode, ignored);
#endif
  return std::nullopt;
}

}  // namespace nivora::update
