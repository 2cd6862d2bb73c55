/*
 * Checks the Ed25519 signer and strict verifier against published known-answer vectors and
 * hand-made edge cases. Hex text becomes bytes through hex, or fixed-size arrays through fixed, so
 * each table row can stay as readable strings, and verify wraps ed25519_verify_strict for rows
 * given as text. The tests cover key derivation and signing from known seeds, rejection of
 * single-bit changes, small-order keys and R values, an S raised by the group order, non-canonical
 * key encodings, and a round trip with a freshly generated seed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nivora/update/ed25519.h"
#include "nivora/update/ed25519_sign.h"

namespace nivora::update {
namespace {

// Reads two hex digits per byte. An odd trailing digit is dropped because the loop needs i + 1 <
// size, so "abc" gives one byte. A pair that is not hex makes std::stoi throw. The empty string
// gives an empty vector, which is how the first RFC row's empty message is passed.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Copies the decoded bytes into a zero-filled array of N bytes, so shorter input leaves trailing
// zeros. std::copy does no bounds check, so callers pass at most 2N hex digits.
template <std::size_t N>
std::array<std::uint8_t, N> fixed(std::string_view text) {
  const auto bytes = hex(text);
  std::array<std::uint8_t, N> result{};
  std::copy(bytes.begin(), bytes.end(), result.begin());
  return result;
}

// Key, message and signature all arrive as hex text, so table rows can be passed straight in. The
// key must have 64 digits and the signature 128.
bool verify(std::string_view key, std::string_view message, std::string_view signature) {
  return ed25519_verify_strict(fixed<32>(key), hex(message), fixed<64>(signature));
}

// One known-answer row: ed25519_public_key on seed must give key, and signing message with seed
// must give signature byte for byte.
struct RfcVector {
  const char* seed;
  const char* key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1: TEST 1, 2, 3 and SHA(abc).
const RfcVector RFC_VECTORS[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

// Ed25519 signing is deterministic, so the signature can be compared exactly rather than only
// verified. SCOPED_TRACE labels any failure with the row's key.
TEST(Ed25519, RfcVectorsSignAndVerify) {
  for (const auto& vector : RFC_VECTORS) {
    SCOPED_TRACE(vector.key);
    const auto seed = fixed<32>(vector.seed);
    EXPECT_EQ(ed25519_public_key(seed), fixed<32>(vector.key));
    EXPECT_EQ(ed25519_sign(seed, hex(vector.message)), fixed<64>(vector.signature));
    EXPECT_TRUE(verify(vector.key, vector.message, vector.signature));
  }
}

// Uses row 2, whose message has two bytes. The lowest bit is flipped at both ends of R (bytes 0
// and 31) and of S (bytes 32 and 63), and the failing index is streamed into the message. Then the
// original signature is tried on a message whose last byte differs by one. Every variant must
// fail.
TEST(Ed25519, RejectsAnyChangedByte) {
  const RfcVector& vector = RFC_VECTORS[2];
  auto signature = fixed<64>(vector.signature);
  for (const std::size_t index : {0u, 31u, 32u, 63u}) {
    auto changed = signature;
    changed[index] ^= 0x01;
    EXPECT_FALSE(ed25519_verify_strict(fixed<32>(vector.key), hex(vector.message), changed)) << index;
  }
  EXPECT_FALSE(ed25519_verify_strict(fixed<32>(vector.key), hex("af83"), signature));
}

// The twelve edge-case vectors of the ed25519-speccheck project ("Taming the many
// EdDSAs"); a libsodium-style strict verifier accepts only vector 3.
struct SpeccheckCase {
  // The fields run message, key, signature, which differs from RfcVector, so the rows below must
  // follow this order.
  const char* message;
  const char* key;
  const char* signature;
};

const SpeccheckCase SPECCHECK[] = {
    {"8c93255d71dcab10e8f379c26200f3c7bd5f09d9bc3068d3ef4edeb4853022b6", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
     "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a0000000000000000000000000000000000000000000000000000000000000000"},
    {"9bd9f44f4dcc75bd531b56b2cd280b0bb38fc1cd6d1230e14861d861de092e79", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
     "f7badec5b8abeaf699583992219b7b223f1df3fbbea919844e3f7c554a43dd43a5bb704786be79fc476f91d3f3f89b03984d8068dcf1bb7dfc6637b45450ac04"},
    {"aebf3f2601a0c8c5d39cc7d8911642f740b78168218da8471772b35f9d35b9ab", "f7badec5b8abeaf699583992219b7b223f1df3fbbea919844e3f7c554a43dd43",
     "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa8c4bd45aecaca5b24fb97bc10ac27ac8751a7dfe1baff8b953ec9f5833ca260e"},
    {"9bd9f44f4dcc75bd531b56b2cd280b0bb38fc1cd6d1230e14861d861de092e79", "cdb267ce40c5cd45306fa5d2f29731459387dbf9eb933b7bd5aed9a765b88d4d",
     "9046a64750444938de19f227bb80485e92b83fdb4b6506c160484c016cc1852f87909e14428a7a1d62e9f22f3d3ad7802db02eb2e688b6c52fcd6648a98bd009"},
    {"e47d62c63f830dc7a6851a0b1f33ae4bb2f507fb6cffec4011eaccd55b53f56c", "cdb267ce40c5cd45306fa5d2f29731459387dbf9eb933b7bd5aed9a765b88d4d",
     "160a1cb0dc9c0258cd0a7d23e94d8fa878bcb1925f2c64246b2dee1796bed5125ec6bc982a269b723e0668e540911a9a6a58921d6925e434ab10aa7940551a09"},
    {"e47d62c63f830dc7a6851a0b1f33ae4bb2f507fb6cffec4011eaccd55b53f56c", "cdb267ce40c5cd45306fa5d2f29731459387dbf9eb933b7bd5aed9a765b88d4d",
     "21122a84e0b5fca4052f5b1235c80a537878b38f3142356b2c2384ebad4668b7e40bc836dac0f71076f9abe3a53f9c03c1ceeeddb658d0030494ace586687405"},
    {"85e241a07d148b41e47d62c63f830dc7a6851a0b1f33ae4bb2f507fb6cffec40", "442aad9f089ad9e14647b1ef9099a1ff4798d78589e66f28eca69c11f582a623",
     "e96f66be976d82e60150baecff9906684aebb1ef181f67a7189ac78ea23b6c0e547f7690a0e2ddcd04d87dbc3490dc19b3b3052f7ff0538cb68afb369ba3a514"},
    {"85e241a07d148b41e47d62c63f830dc7a6851a0b1f33ae4bb2f507fb6cffec40", "442aad9f089ad9e14647b1ef9099a1ff4798d78589e66f28eca69c11f582a623",
     "8ce5b96c8f26d0ab6c47958c9e68b937104cd36e13c33566acd2fe8d38aa19427e71f98a473474f2f13f06f97c20d58cc3f54b8bd0d272f42b695dd7e89a8c22"},
    {"9bedc267423725d473888631ebf45988bad3db83851ee85c85e241a07d148b41", "f7badec5b8abeaf699583992219b7b223f1df3fbbea919844e3f7c554a43dd43",
     "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff03be9678ac102edcd92b0210bb34d7428d12ffc5df5f37e359941266a4e35f0f"},
    {"9bedc267423725d473888631ebf45988bad3db83851ee85c85e241a07d148b41", "f7badec5b8abeaf699583992219b7b223f1df3fbbea919844e3f7c554a43dd43",
     "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffca8c5b64cd208982aa38d4936621a4775aa233aa0505711d8fdcfdaa943d4908"},
    {"e96b7021eb39c1a163b6da4e3093dcd3f21387da4cc4572be588fafae23c155b", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "a9d55260f765261eb9b84e106f665e00b867287a761990d7135963ee0a7d59dca5bb704786be79fc476f91d3f3f89b03984d8068dcf1bb7dfc6637b45450ac04"},
    {"39a591f5321bbe07fd5a23dc2f39d025d74526615746727ceefd6e82ae65c06f", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "a9d55260f765261eb9b84e106f665e00b867287a761990d7135963ee0a7d59dca5bb704786be79fc476f91d3f3f89b03984d8068dcf1bb7dfc6637b45450ac04"},
};

// The expected result is i == 3, so exactly one row, counting from zero, must verify and the other
// eleven must fail. Reordering the table changes which row is expected to pass.
TEST(Ed25519, SpeccheckEdgeCasesOnlyVectorThreePasses) {
  for (std::size_t i = 0; i < std::size(SPECCHECK); ++i) {
    const auto& vector = SPECCHECK[i];
    EXPECT_EQ(verify(vector.key, vector.message, vector.signature), i == 3) << "vector " << i;
  }
}

// The eight encodings of points of small order (orders 1, 2, 4 and 8).
const char* const SMALL_ORDER[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
};
// 64 hex zeros, the 32-byte S = 0 that is appended to each R to make a 128-digit signature.
const std::string ZERO_S(64, '0');

TEST(Ed25519, SmallOrderKeyWithZeroSIsRejected) {
  // With A and R of small order and S = 0 the cofactorless equation can hold for
  // any message; only the small-order check stands in the way.
  for (const char* point : SMALL_ORDER) {
    // Every small-order encoding must still decode as a key, so any rejection below comes from the
    // verifier itself and not from decoding.
    EXPECT_TRUE(ed25519_key_decodes(fixed<32>(point))) << point;
    // Tries all 64 pairings of key and R against a fixed three-byte message.
    for (const char* r : SMALL_ORDER) EXPECT_FALSE(verify(point, "6d7367", std::string(r) + ZERO_S)) << point << r;
  }
}

// Signs with a real key, then overwrites the first 32 bytes, R, with each small-order point while
// keeping the genuine S. The verifier must reject every one. Each iteration signs again, so each
// change starts from an untouched signature.
TEST(Ed25519, SmallOrderRIsRejected) {
  const Ed25519Seed seed = fixed<32>(RFC_VECTORS[0].seed);
  const auto key = ed25519_public_key(seed);
  for (const char* r : SMALL_ORDER) {
    auto signature = ed25519_sign(seed, hex("6d7367"));
    const auto r_bytes = fixed<32>(r);
    std::copy(r_bytes.begin(), r_bytes.end(), signature.begin());
    EXPECT_FALSE(ed25519_verify_strict(key, hex("6d7367"), signature)) << r;
  }
}

TEST(Ed25519, NonCanonicalSIsRejected) {
  // S + L satisfies the same equation as S; only the range check rejects it.
  const RfcVector& vector = RFC_VECTORS[0];
  auto signature = fixed<64>(vector.signature);
  // The loop below adds this 32-byte little-endian value to S one byte at a time. The low 8 bits
  // are stored and sum >> 8 is carried into the next byte. For example, 0xf0 + 0x20 with no carry
  // gives 0x110, which stores 0x10 and carries 1.
  const auto order = fixed<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  // A leftover carry would mean the sum wrapped past 256 bits, so the signature would no longer
  // hold S plus the order. ASSERT stops the test in that case.
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(ed25519_verify_strict(fixed<32>(vector.key), hex(vector.message), signature));
}

TEST(Ed25519, NonCanonicalKeyEncodingIsRejected) {
  // y = p + 1 encodes the identity's y non-canonically; y = 2 has no x on the curve.
  EXPECT_FALSE(ed25519_key_decodes(fixed<32>("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")));
  EXPECT_FALSE(ed25519_key_decodes(fixed<32>("0200000000000000000000000000000000000000000000000000000000000000")));
  // x = 0 with the sign bit set.
  EXPECT_FALSE(ed25519_key_decodes(fixed<32>("0100000000000000000000000000000000000000000000000000000000000080")));
}

// The seed is random, so only the sign-then-verify round trip can be checked, not fixed bytes.
TEST(Ed25519, GeneratedKeysSignAndVerify) {
  const Ed25519Seed seed = ed25519_generate_seed();
  const std::vector<std::uint8_t> message = {1, 2, 3};
  EXPECT_TRUE(ed25519_verify_strict(ed25519_public_key(seed), message, ed25519_sign(seed, message)));
  // Two equal 32-byte random seeds are practically impossible by chance, so equality would point
  // at the generator returning a constant.
  EXPECT_NE(ed25519_generate_seed(), seed);
}

}  // namespace
}  // namespace nivora::update
