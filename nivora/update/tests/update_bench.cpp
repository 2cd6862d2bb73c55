// Cost of the cryptography an update check runs: one strict signature check of
// a manifest, and hashing the package in 64 KiB pieces.
#include <benchmark/benchmark.h>

#include <vector>

#include "nivora/update/ed25519_sign.h"
#include "nivora/update/sha256.h"

namespace {

using namespace nivora::update;

void BM_VerifyManifestSignature(benchmark::State& state) {
  const Ed25519Seed seed = ed25519_generate_seed();
  const std::vector<std::uint8_t> manifest(300, 'm');
  const auto key = ed25519_public_key(seed);
  const auto signature = ed25519_sign(seed, manifest);
  for (auto _ : state) benchmark::DoNotOptimize(ed25519_verify_strict(key, manifest, signature));
}
BENCHMARK(BM_VerifyManifestSignature);

void BM_HashPackagePieces(benchmark::State& state) {
  const std::vector<std::uint8_t> piece(65536, 0x5a);
  const auto pieces = state.range(0);
  for (auto _ : state) {
    Sha256 digest;
    for (std::int64_t i = 0; i < pieces; ++i) digest.update(piece);
    benchmark::DoNotOptimize(digest.finish_hex());
  }
  state.SetBytesProcessed(state.iterations() * pieces * static_cast<std::int64_t>(piece.size()));
}
BENCHMARK(BM_HashPackagePieces)->Arg(16)->Arg(160);

}  // namespace
