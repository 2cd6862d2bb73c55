/*
 * Downloads the signed update document from the base URL followed by "/updates/latest.json",
 * holding the whole body in memory up to MAX_SIGNED_DOCUMENT_BYTES, and turns it into a manifest.
 * Verification parses the outer document, decodes both base64url members, and checks the Ed25519
 * signature over the raw manifest bytes. Only then is the manifest parsed and validated. Every
 * verification failure gives the same INVALID_MANIFEST error.
 */
#include "nivora/update/fetch.h"

#include "nivora/log.h"
#include "nivora/update/base64.h"
#include "nivora/update/text.h"
#include "strict_json.h"

namespace nivora::update {
namespace {

static_assert(MAX_SIGNED_DOCUMENT_BYTES <= MAX_DOCUMENT_BYTES);

// Collects a whole (small) body; any status but 200, or a body past the limit,
// stops the transfer.
class WholeBody final : public ResponseHandler {
public:
  Status on_status(int status) override {
    if (status != 200) return fail(log::format("HTTP {}", status));
    return Done{};
  }
  Status on_body(std::span<const std::uint8_t> piece) override {
    // The subtraction form cannot overflow, and body never grows past the limit.
    if (piece.size() > MAX_SIGNED_DOCUMENT_BYTES - body.size())
      return fail(log::format("o manifesto passa do limite de {} bytes", MAX_SIGNED_DOCUMENT_BYTES),
                  ErrorCode::invalid_input);
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return Done{};
  }
  std::string body;
};

}  // namespace

Result<Manifest> verify_signed_document(std::string_view body, const Ed25519PublicKey& key) {
  const Error invalid{INVALID_MANIFEST};
  const auto document = parse_signed(body);
  if (!document) return invalid;
  const auto manifest_bytes = decode_base64url(trim_white_space(document->manifest));
  const auto signature = decode_base64url(trim_white_space(document->signature));
  if (!manifest_bytes || !signature || signature->size() != 64) return invalid;
  // The signature covers the decoded bytes, so the manifest is parsed from exactly the bytes that
  // were signed.
  if (!ed25519_verify_strict(key, *manifest_bytes, std::span<const std::uint8_t, 64>(signature->data(), 64)))
    return invalid;
  const std::string_view text(reinterpret_cast<const char*>(manifest_bytes->data()), manifest_bytes->size());
  auto manifest = parse_manifest(text);
  if (!manifest || !manifest_is_valid(*manifest)) return invalid;
  return std::move(*manifest);
}

Result<Manifest> fetch_manifest(HttpClient& client, const std::string& base_url, const Ed25519PublicKey& key) {
  WholeBody response;
  if (Status fetched = client.get(base_url + "/updates/latest.json", response); !fetched.ok()) return fetched.failure();
  // The body is checked as UTF-8 before any JSON parsing.
  if (!is_valid_utf8(response.body)) return Error{"stream did not contain valid UTF-8"};
  return verify_signed_document(response.body, key);
}

}  // namespace nivora::update
