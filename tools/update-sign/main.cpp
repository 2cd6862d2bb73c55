// The maker's release tool: key generation, manifest writing and signing.
//
//   nivora-update-sign keygen PRIVATE_KEY_FILE
//   nivora-update-sign public-key PRIVATE_KEY_FILE
//   nivora-update-sign manifest VERSION SERVER_PATH PACKAGE_FILE > manifest.json
//   nivora-update-sign sign PRIVATE_KEY_FILE MANIFEST_FILE SIGNED_FILE
//
// The private key file holds the 32-byte Ed25519 seed in standard base64. It is
// created only if it does not exist, readable by its owner only, and its contents
// are never printed. The public key is printed in the form the build takes
// (-DNIVORA_UPDATE_KEY=...).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "nivora/base/result.h"
#include "nivora/update/base64.h"
#include "nivora/update/ed25519_sign.h"
#include "nivora/update/manifest.h"
#include "nivora/update/sha256.h"
#include "nivora/update/staging.h"
#include "nivora/update/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace nivora::update;

int fail(const std::string& message) {
  std::fprintf(stderr, "nivora-update-sign: %s\n", message.c_str());
  return 1;
}

nivora::Result<std::string> read_file(const char* path) {
  const nivora::Error unreadable = nivora::fail(std::string("cannot read ") + path, nivora::ErrorCode::io);
  std::ifstream file(path, std::ios::binary);
  if (!file) return unreadable;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return unreadable;
  return text;
}

// Creates the file exclusively with owner-only permissions and writes `text`.
bool write_new_private_file(const char* path, const std::string& text) {
#ifdef _WIN32
  const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return false;
  const bool written = _write(descriptor, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
  return _close(descriptor) == 0 && written;
#else
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(descriptor) == 0 && written;
#endif
}

std::optional<Ed25519Seed> read_seed(const char* path) {
  const auto text = read_file(path);
  if (!text.ok()) return std::nullopt;
  const auto bytes = decode_base64(trim_white_space(text.value()));
  if (!bytes || bytes->size() != 32) return std::nullopt;
  Ed25519Seed seed{};
  std::copy(bytes->begin(), bytes->end(), seed.begin());
  return seed;
}

int keygen(const char* path) {
  const Ed25519Seed seed = ed25519_generate_seed();
  if (!write_new_private_file(path, encode_base64(seed) + "\n"))
    return fail(std::string("cannot create ") + path + " (it must not exist yet)");
  std::printf("%s\n", encode_base64(ed25519_public_key(seed)).c_str());
  return 0;
}

int public_key(const char* path) {
  const auto seed = read_seed(path);
  if (!seed) return fail(std::string(path) + " is not a private key file");
  std::printf("%s\n", encode_base64(ed25519_public_key(*seed)).c_str());
  return 0;
}

// Fails with why the program would refuse to stage this version. The version text
// names the release's folder on every user's machine.
nivora::Status check_version(std::string_view version) {
  if (!is_safe_folder_name(version))
    return nivora::fail("the version \"" + std::string(version) +
                            "\" cannot name a folder (no separators, \"..\", "
                            "trailing dot or space, control or reserved characters, or device names)",
                        nivora::ErrorCode::invalid_input);
  return nivora::Done{};
}

int manifest(const char* version, const char* server_path, const char* package_path) {
  if (!is_valid_utf8(version) || !is_valid_utf8(server_path)) return fail("the version and server path must be UTF-8");
  if (const nivora::Status usable = check_version(version); !usable.ok()) return fail(usable.error());
  std::ifstream package(package_path, std::ios::binary);
  if (!package) return fail(std::string("cannot read ") + package_path);
  Sha256 digest;
  std::uint64_t size = 0;
  std::vector<char> buffer(65536);
  while (package.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || package.gcount() > 0) {
    const auto count = static_cast<std::size_t>(package.gcount());
    digest.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), count));
    size += count;
  }
  if (package.bad()) return fail(std::string("cannot read ") + package_path);
  const Manifest result{1, version, std::nullopt, Asset{server_path, digest.finish_hex(), size}};
  if (!manifest_is_valid(result)) return fail("the server path must not begin with \"/\" or contain \"..\"");
  std::printf("%s\n", to_json(result).c_str());
  return 0;
}

int sign(const char* key_path, const char* manifest_path, const char* output_path) {
  const auto seed = read_seed(key_path);
  if (!seed) return fail(std::string(key_path) + " is not a private key file");
  const nivora::Result<std::string> read = read_file(manifest_path);
  if (!read.ok()) return fail(read.error());
  const std::string& text = read.value();
  // The manifest is signed byte for byte as written; a trailing line end is part
  // of the signed bytes, which the program accepts as JSON white space.
  const auto parsed = parse_manifest(text);
  if (!parsed || !manifest_is_valid(*parsed))
    return fail(std::string(manifest_path) + " is not a valid manifest (v must be 1, assets need path, sha256, size)");
  if (const nivora::Status usable = check_version(parsed->version); !usable.ok()) return fail(usable.error());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const Signed document{encode_base64url(bytes), encode_base64url(ed25519_sign(*seed, bytes))};
  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  output << to_json(document) << "\n";
  if (!output.flush()) return fail(std::string("cannot write ") + output_path);
  return 0;
}

void usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  nivora-update-sign keygen PRIVATE_KEY_FILE\n"
               "  nivora-update-sign public-key PRIVATE_KEY_FILE\n"
               "  nivora-update-sign manifest VERSION SERVER_PATH PACKAGE_FILE\n"
               "  nivora-update-sign sign PRIVATE_KEY_FILE MANIFEST_FILE SIGNED_FILE\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "public-key" && argc == 3) return public_key(argv[2]);
  if (command == "manifest" && argc == 5) return manifest(argv[2], argv[3], argv[4]);
  if (command == "sign" && argc == 5) return sign(argv[2], argv[3], argv[4]);
  usage();
  return 2;
}
