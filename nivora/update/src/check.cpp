/*
 * Checks for a newer signed release and, when one exists, downloads its Windows package into the
 * staging folder. The package's size and SHA-256 are checked against the manifest, the file is
 * moved to the version's staged executable path, and the result is recorded in ready.json. A
 * PackageWriter receives the HTTP response as it streams, writing download.part while counting and
 * hashing every piece. The result is the ready version, none when nothing newer exists, or an
 * error text. Both entry points wrap the work so that no exception leaves the check.
 */
#include "nivora/update/check.h"

#include <algorithm>
#include <exception>
#include <new>

#include "file_ops.h"
#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/update/fetch.h"
#include "nivora/update/sha256.h"
#include "nivora/update/staging.h"
#include "nivora/update/version.h"

namespace nivora::update {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::update";
// Short enough to be stored without allocating, for when memory ran out.
constexpr const char* OUT_OF_MEMORY = "sem memória";
constexpr const char* UNEXPECTED_ERROR = "erro inesperado";

// Streams the package into download.part, counting and hashing every piece.
class PackageWriter final : public ResponseHandler {
public:
  explicit PackageWriter(std::filesystem::path partial) : partial_(std::move(partial)) {}

  // The partial file is created only after a 200 status, so an error response writes nothing to
  // disk.
  Status on_status(int status) override {
    if (status != 200) return fail(log::format("HTTP {}", status));
    return file_.create(partial_);
  }

  Status on_body(std::span<const std::uint8_t> piece) override {
    // Written as a subtraction so that count_ plus the piece cannot overflow; count_ never passes
    // MAX_PACKAGE_SIZE, so the difference never wraps.
    if (piece.size() > MAX_PACKAGE_SIZE - count_)
      return fail(log::format("o pacote passa do limite de {} bytes", MAX_PACKAGE_SIZE), ErrorCode::invalid_input);
    count_ += piece.size();
    digest_.update(piece);
    return file_.write(piece);
  }

  Status finish() { return file_.close(); }
  std::uint64_t count() const { return count_; }
  // finish_hex spends the digest, so this is called once, after the body is complete.
  std::string digest_hex() { return digest_.finish_hex(); }

private:
  std::filesystem::path partial_;
  OutputFile file_;
  Sha256 digest_;
  std::uint64_t count_ = 0;
};

// Lowers only A to Z, so the manifest's digest, allowed in either case, compares with Sha256's
// lower-case output.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

void remove_folder(const std::filesystem::path& folder) {
  // Errors are discarded here; a folder that does not exist is not a failure.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

Result<std::optional<std::string>> run_check(const UpdateContext& context) {
  if (!context.key) return Error{"sem chave de atualizações"};
  if (!context.base_url) return Error{"sem endereço de atualizações"};
  const std::string& base_url = *context.base_url;
  const std::unique_ptr<HttpClient> client = context.make_client();

  auto fetched = fetch_manifest(*client, base_url, *context.key);
  if (!fetched.ok()) return fetched.failure();
  const Manifest& manifest = fetched.value();
  const std::string& version = manifest.version;

  // An offered version that is not newer than the running one ends the check with no update, not
  // with an error.
  if (!is_newer_version(version)) return std::optional<std::string>();
  // A version that is already staged and verified is reported as ready without being downloaded
  // again.
  if (const auto staged = read_ready(context.staging); staged && staged->version == version)
    return std::optional<std::string>(version);
  if (!manifest.windows) return Error{"sem pacote para este sistema"};
  const Asset& asset = *manifest.windows;
  // Rejected before any file is touched; PackageWriter still enforces the same limit on the bytes
  // actually received.
  if (asset.size > MAX_PACKAGE_SIZE) return Error{"pacote grande demais"};
  if (!context.staging) return Error{NO_DATA_FOLDER};
  // The version text names a folder that is deleted and recreated below; it must
  // not be able to name anything outside the staging folder.
  const auto staged = staged_executable_path(*context.staging, version);
  if (!staged) return Error{"a versão do manifesto não serve de nome de pasta"};

  const std::filesystem::path folder = staged->parent_path();
  // Clears any earlier partial or staged file for this version, so the download starts in an empty
  // folder.
  remove_folder(folder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{filesystem_error_text(error)};

  log::info(LOG_TARGET, "atualizações: a descarregar a versão {}", version);
  PackageWriter package(folder / PARTIAL_FILE);
  // The package address joins the base URL and the asset path, which has no leading "/".
  if (Status downloaded = client->get(base_url + "/" + asset.path, package); !downloaded.ok())
    return downloaded.failure();
  if (Status finished = package.finish(); !finished.ok()) return finished.failure();

  const std::string digest = package.digest_hex();
  // Worked example: a manifest listing size 1000 and an upper-case digest passes only when exactly
  // 1000 bytes arrived and the digest matches after lowering. Otherwise the whole version folder
  // is removed.
  if (package.count() != asset.size || digest != ascii_lower(asset.sha256)) {
    remove_folder(folder);
    return Error{"o pacote não confere com o manifesto"};
  }
  // ready.json is written only after the executable has been moved into place.
  if (Status moved = replace_file(folder / PARTIAL_FILE, *staged); !moved.ok()) return moved.failure();
  // attempted starts false because no install of this version has begun yet.
  if (Status recorded = write_ready(context.staging, Ready{version, *staged, false, digest}); !recorded.ok())
    return recorded.failure();
  log::info(LOG_TARGET, "atualizações: versão {} pronta", version);
  return std::optional<std::string>(version);
}

// The check runs on a thread of its own, where an escaping exception would end the
// whole program; whatever goes wrong becomes the check's error instead.
template <typename Check>
Result<std::optional<std::string>> guarded(const Check& check) noexcept {
  try {
    return check();
  } catch (const std::bad_alloc&) {
    return Error{OUT_OF_MEMORY};
  } catch (const std::exception& error) {
    try {
      // Copying what() into the error text can itself throw bad_alloc.
      return Error{error.what()};
    } catch (...) {
      return Error{OUT_OF_MEMORY};  // no memory left even for the text
    }
  } catch (...) {
    return Error{UNEXPECTED_ERROR};
  }
}

}  // namespace

Result<std::optional<std::string>> check_for_update() noexcept {
  // The settings are read afresh for each check.
  return guarded([] { return run_check(UpdateContext::current()); });
}

Result<std::optional<std::string>> check_for_update(const UpdateContext& context) noexcept {
  return guarded([&] { return run_check(context); });
}

}  // namespace nivora::update
