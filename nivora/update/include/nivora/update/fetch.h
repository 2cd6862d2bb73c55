// Fetching and verifying the signed manifest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nivora/update/ed25519.h"
#include "nivora/update/http.h"
#include "nivora/update/manifest.h"
#include "nivora/base/result.h"

namespace nivora::update {

inline constexpr const char* INVALID_MANIFEST = "manifesto com assinatura inválida";
// A real signed document is under 2 KiB; a body that grows past this is not one,
// and reading it further would only let the server fill the program's memory.
inline constexpr std::size_t MAX_SIGNED_DOCUMENT_BYTES = 256 * 1024;

// GET base + "/updates/latest.json", then `verify_signed_document`. Errors: the
// client's text, "HTTP {status}", a body longer than MAX_SIGNED_DOCUMENT_BYTES,
// "stream did not contain valid UTF-8", or INVALID_MANIFEST.
Result<Manifest> fetch_manifest(HttpClient& client, const std::string& base_url, const Ed25519PublicKey& key);

// Parses a `Signed` body, checks the strict Ed25519 signature over the decoded
// manifest bytes and returns the manifest when it is valid; INVALID_MANIFEST for
// every failure, whatever its cause.
Result<Manifest> verify_signed_document(std::string_view body, const Ed25519PublicKey& key);

}  // namespace nivora::update
