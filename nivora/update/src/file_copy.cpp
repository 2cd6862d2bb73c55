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
Status stream_file(const std::filesystem::path& from, const Sink& sink) {
  InputFile input;
  if (Status opened = input.open(from); !opened.ok()) return opened;
  std::vector<std::uint8_t> buffer(DOWNLOAD_PIECE);
  while (true) {
    const Result<std::size_t> count = input.read(buffer);
    if (!count.ok()) return count.failure();
    if (count.value() == 0) return Done{};
    if (Status taken = sink(std::span<const std::uint8_t>(buffer.data(), count.value())); !taken.ok()) return taken;
  }
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  // A file or link left at the temporary name by an interrupted write goes; anything
  // else there makes the exclusive creation below fail.
  delete_file(temporary);
  OutputFile file;
  if (Status created = file.create_new(temporary); !created.ok()) return created;
  Status written = file.write(bytes);
  if (written.ok()) written = file.sync();
  // The file is closed whatever happened; the first failure is the one reported.
  if (Status closed = file.close(); written.ok()) written = std::move(closed);
  if (written.ok()) written = replace_file(temporary, target);
  if (!written.ok()) delete_file(temporary);
  return written;
}

Result<std::string> file_sha256(const std::filesystem::path& path) {
  Sha256 digest;
  const Status read = stream_file(path, [&](std::span<const std::uint8_t> piece) -> Status {
    digest.update(piece);
    return Done{};
  });
  if (!read.ok()) return read.failure();
  return digest.finish_hex();
}

Status copy_verified(const std::filesystem::path& from, const std::filesystem::path& to,
                     [[maybe_unused]] const std::filesystem::path& mode_from, const std::string& expected_sha256) {
  OutputFile output;
  if (Status created = output.create(to); !created.ok()) return created;
  Sha256 digest;
  Status copied = stream_file(from, [&](std::span<const std::uint8_t> piece) {
    digest.update(piece);
    return output.write(piece);
  });
  if (Status closed = output.close(); copied.ok()) copied = std::move(closed);
  if (!copied.ok()) return copied;
  if (digest.finish_hex() != expected_sha256) return fail(PACKAGE_CHANGED, ErrorCode::invalid_input);
#ifndef _WIN32
  std::error_code ignored;
  const auto mode = std::filesystem::status(mode_from, ignored).permissions();
  if (!ignored) std::filesystem::permissions(to, mode, ignored);
#endif
  return Done{};
}

}  // namespace nivora::update
