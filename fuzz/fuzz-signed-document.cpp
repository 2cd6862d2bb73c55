// The signed update document and the manifest inside it, as a server sends them.
#include <cstdint>

#include "fuzz_check.h"
#include "nivora/update/ed25519_sign.h"
#include "nivora/update/fetch.h"
#include "nivora/update/manifest.h"

using namespace nivora::update;
using nivora::fuzz::require;

namespace {

bool same_asset(const std::optional<Asset>& a, const std::optional<Asset>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->path == b->path && a->sha256 == b->sha256 && a->size == b->size);
}

const Ed25519PublicKey& fuzz_key() {
  static const Ed25519PublicKey key = ed25519_public_key(Ed25519Seed{1, 2, 3});
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = nivora::fuzz::as_text(data, size);

  if (const auto document = parse_signed(text)) {
    // The release tool's written form reads back as the same document.
    const auto again = parse_signed(to_json(*document));
    require(again && again->manifest == document->manifest && again->signature == document->signature,
            "a written signed document reads back the same");
  }
  const auto checked = verify_signed_document(text, fuzz_key());
  require(checked.ok() || checked.error() == INVALID_MANIFEST, "every verification failure has the one error text");

  if (const auto manifest = parse_manifest(text)) {
    const auto again = parse_manifest(to_json(*manifest));
    require(again && again->v == manifest->v && again->version == manifest->version &&
                same_asset(again->windows, manifest->windows) && same_asset(again->mac, manifest->mac),
            "a written manifest reads back the same");
    if (manifest_is_valid(*manifest) && manifest->windows) {
      require(manifest->windows->path.find("..") == std::string::npos && !manifest->windows->path.starts_with('/'),
              "a valid asset path stays below the base address");
    }
  }
  return 0;
}
