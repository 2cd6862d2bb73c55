#include <gtest/gtest.h>

#include <string>

#include "nivora/update/manifest.h"
#include "nivora/update/version.h"

namespace nivora::update {
namespace {

const std::string HASH(64, 'a');

std::string asset(const std::string& path = "pkg/app.exe", const std::string& sha = HASH,
                  const std::string& size = "10") {
  return R"({"path":")" + path + R"(","sha256":")" + sha + R"(","size":)" + size + "}";
}

TEST(SignedDocument, MembersFollowTheStrictRules) {
  const struct {
    const char* json;
    bool valid;
  } cases[] = {
      {R"({"manifest":"bQ","signature":"cw"})", true},
      {R"({"signature":"cw","extra":[1,{"a":1,"a":2}],"manifest":"bQ"})", true},
      {R"({"manifest":"bQ","signature":"cw","manifest":"bQ"})", false},
      {R"({"manifest":"bQ"})", false},
      {R"({"manifest":"bQ","signature":5})", false},
      {R"({"manifest":"bQ","signature":null})", false},
      {R"(["bQ","cw"])", false},
      {R"({"manifest":"bQ","signature":"cw"} trailing)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed(c.json).has_value(), c.valid) << c.json;
}

TEST(Manifest, ParsesTypesStrictly) {
  const struct {
    std::string json;
    bool parses;
  } cases[] = {
      {R"({"v":1,"version":"0.2.0"})", true},
      {R"({"version":"0.2.0","v":1,"windows":)" + asset() + R"(,"mac":)" + asset() + R"(,"notes":"x"})", true},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", HASH, "18446744073709551615") + "}", true},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", HASH, "18446744073709551616") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", HASH, "-1") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", HASH, "10.0") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":{"path":"a","sha256":")" + HASH + R"("}})", false},
      {R"({"v":1,"version":"0.2.0","windows":{"path":"a","path":"b","sha256":")" + HASH + R"(","size":1}})", false},
      {R"({"v":1,"version":"0.2.0","windows":null})", false},
      {R"({"v":1.0,"version":"0.2.0"})", false},
      {R"({"v":4294967296,"version":"0.2.0"})", false},
      {R"({"v":"1","version":"0.2.0"})", false},
      {R"({"v":1,"version":"0.2.0","version":"0.3.0"})", false},
      {R"({"v":1})", false},
      {R"({"v":1,"version":2})", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset() + R"(,"windows":)" + asset() + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset() + R"(,"windows":1})", false},
      {R"({"v":1,"notes":{"version":"x","v":2},"version":"0.2.0"})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_manifest(c.json).has_value(), c.parses) << c.json;
}

// Everything after the value must be white space; the JSON library on its own
// stops at a NUL byte and would ignore what follows it.
TEST(StrictDocuments, NulByteAnywhereRefusesTheText) {
  using namespace std::string_literals;
  const std::string signed_text = R"({"manifest":"bQ","signature":"cw"})";
  const std::string manifest = R"({"v":1,"version":"0.2.0"})";
  ASSERT_TRUE(parse_signed(signed_text));
  ASSERT_TRUE(parse_manifest(manifest));
  for (const std::string& tail : {"\0"s, "\0x"s, " \0 "s, "\0{}"s, "\n\0\n"s}) {
    EXPECT_FALSE(parse_signed(signed_text + tail)) << ::testing::PrintToString(tail);
    EXPECT_FALSE(parse_manifest(manifest + tail)) << ::testing::PrintToString(tail);
  }
  EXPECT_FALSE(parse_signed("{\"manifest\":\"bQ\0\",\"signature\":\"cw\"}"s));
  EXPECT_FALSE(parse_signed("\0"s + signed_text));
  // An escaped NUL is ordinary JSON.
  EXPECT_TRUE(parse_signed(R"({"manifest":"bQ","signature":"cw","note":"a\u0000b"})"));
}

TEST(StrictDocuments, NestingIsBounded) {
  const auto nested = [](std::size_t depth) {
    return R"({"manifest":"bQ","signature":"cw","extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(parse_signed(nested(16)));     // room for members added later
  EXPECT_FALSE(parse_signed(nested(5000)));  // refused, not recursed into
}

TEST(Manifest, Validity) {
  const struct {
    std::string json;
    bool valid;
  } cases[] = {
      {R"({"v":1,"version":"0.2.0","windows":)" + asset() + "}", true},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", std::string(64, 'F')) + "}", true},
      {R"({"v":2,"version":"0.2.0"})", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("/pkg/app.exe") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("pkg/../app.exe") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("app..exe") + "}", false},
      {R"({"v":1,"version":"0.2.0","windows":)" + asset("a", HASH.substr(1)) + "}", false},
      // A bad macOS asset spoils a perfect Windows one.
      {R"({"v":1,"version":"0.2.0","windows":)" + asset() + R"(,"mac":)" + asset("a", HASH.substr(1)) + "}", false},
  };
  for (const auto& c : cases) {
    const auto manifest = parse_manifest(c.json);
    ASSERT_TRUE(manifest) << c.json;
    EXPECT_EQ(manifest_is_valid(*manifest), c.valid) << c.json;
  }
}

TEST(Manifest, WrittenFormParsesBack) {
  const Manifest original{1, "0.2.0", std::nullopt, Asset{"pkg/app.exe", HASH, 123}};
  const auto parsed = parse_manifest(to_json(original));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->version, "0.2.0");
  ASSERT_TRUE(parsed->windows);
  EXPECT_EQ(parsed->windows->size, 123u);
  EXPECT_FALSE(parsed->mac);
}

TEST(Version, ParsesPieces) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version("vv1.2.3-rc.1+build"), (V{1, 2, 3}));
  EXPECT_EQ(parse_version("1..x.18446744073709551615.18446744073709551616"), (V{1, 0, 0, 18446744073709551615u, 0}));
  EXPECT_EQ(parse_version(""), (V{0}));
}

TEST(Version, ComparesWithTheRunningVersion) {
  for (const char* newer : {"0.2", "0.1.0.1", "1.x", "v0.1.1"}) EXPECT_TRUE(is_newer_version(newer)) << newer;
  for (const char* older : {"v0.1.0", "0.1", "0.1.0.0", "0.1.0-rc.2", "0.0.9", "garbage"})
    EXPECT_FALSE(is_newer_version(older)) << older;
}

}  // namespace
}  // namespace nivora::update
