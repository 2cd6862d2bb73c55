// Fetching and verifying the signed manifest.
#pragma once

#include <string>
#include <string_view>

#include "nivora/update/ed25519.h"
#include "nivora/update/http.h"
#include "nivora/update/manifest.h"
#include "nivora/update/result.h"

namespace nivora::update {

inline constexpr const char* INVALID_MANIFEST = "manifesto com assinatura inválida";

// GET base + "/updates/latest.json", then `verify_signed_document`. Errors: the
// client's text, "HTTP {status}", "stream did not contain valid UTF-8", or
// INVALID_MANIFEST.
Result<Manifest> fetch_manifest(HttpClient& client, const std::string& base_url, const Ed25519PublicKey& key);

// Parses a `Signed` body, checks the strict Ed25519 signature over the decoded
// manifest bytes and returns the manifest when it is valid; INVALID_MANIFEST for
// every failure, whatever its cause.
Result<Manifest> verify_signed_document(std::string_view body, const Ed25519PublicKey& key);

}  // namespace nivora::update
