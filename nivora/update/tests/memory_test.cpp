// Hostile documents must fail cleanly with memory that stays small: a few hundred
// kilobytes of brackets once cost gigabytes before any signature was checked.
#include <gtest/gtest.h>

#include <string>

#include "nivora/update/fetch.h"
#include "nivora/update/manifest.h"
#include "nivora/update/staging.h"
#include "peak_memory.h"
#include "test_support.h"

namespace nivora::update {
namespace {

using testing::PeakMemory;

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

// `open` repeated until the text is about `bytes` long: nesting as deep as the size allows.
std::string nested(const std::string& open, std::size_t bytes) {
  std::string text;
  while (text.size() + open.size() <= bytes) text += open;
  return text;
}

// `item` repeated inside one array: as many values as the size allows.
std::string many(const std::string& item, std::size_t bytes) {
  std::string text = "[";
  while (text.size() + item.size() + 2 <= bytes) text += item + ",";
  return text + "0]";
}

class HostileDocument : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::peak_memory_works()) GTEST_SKIP() << "operator new is not the counting one here";
  }
};

TEST_F(HostileDocument, DeepNestingFailsInLittleMemory) {
  const Ed25519PublicKey key{};
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"arrays", nested("[", 100 * KIB)},
      {"objects", nested(R"({"a":)", 100 * KIB)},
      {"long keys", nested(R"({")" + std::string(4000, 'k') + R"(":)", 200 * KIB)},
      {"inside a member", R"({"manifest":"bQ","signature":"cw","x":)" + nested("[", 200 * KIB)},
  };
  for (const auto& c : cases) {
    const PeakMemory scope;
    EXPECT_FALSE(parse_signed(c.text)) << c.name;
    EXPECT_FALSE(parse_manifest(c.text)) << c.name;
    EXPECT_FALSE(verify_signed_document(c.text, key).ok()) << c.name;
    EXPECT_LT(scope.peak_bytes(), 1 * MIB) << c.name;
  }
}

TEST_F(HostileDocument, MemoryFollowsTheTextWithinTheSizeLimit) {
  // The shapes with the most values per byte, each just under the size limit.
  const std::size_t size = 250 * KIB;
  for (const std::string& text :
       {many("[]", size), many("{}", size), many(R"({"":0})", size), many(R"("")", size),
        many(nested("[", 31) + std::string(31, ']'), size)}) {
    const PeakMemory scope;
    EXPECT_FALSE(parse_signed(text));
    EXPECT_LT(scope.peak_bytes(), 48 * text.size()) << text.substr(0, 40);
  }
  const std::string too_long = many("[]", 300 * KIB);
  const PeakMemory scope;
  EXPECT_FALSE(parse_signed(too_long));  // past the limit: not parsed at all
  EXPECT_LT(scope.peak_bytes(), 64 * KIB);
}

// Serves one body of `total` bytes in pieces, the way a server that never stops would.
class EndlessBody final : public HttpClient {
public:
  explicit EndlessBody(std::size_t total) : total_(total) {}
  Status get(const std::string&, ResponseHandler& handler) override {
    if (Status handled = handler.on_status(200); !handled.ok()) return handled;
    const std::string piece(64 * KIB, '[');
    for (std::size_t sent = 0; sent < total_; sent += piece.size()) {
      Status handled = handler.on_body(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
      if (!handled.ok()) return handled;
    }
    return Done{};
  }

private:
  std::size_t total_;
};

TEST_F(HostileDocument, EndlessManifestBodyIsCutOffAtItsLimit) {
  EndlessBody server(256 * MIB);
  const PeakMemory scope;
  const auto result = fetch_manifest(server, "https://example.invalid", Ed25519PublicKey{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "o manifesto passa do limite de 262144 bytes");
  EXPECT_LT(scope.peak_bytes(), 2 * MIB);
}

TEST_F(HostileDocument, DeepStagedRecordFailsInLittleMemory) {
  const testing::TemporaryFolder temp;
  for (const std::string& text : {nested("[", 200 * KIB), nested(R"({"version":)", 200 * KIB),
                                  R"({"version":"0.2.0","path":"x",)" + std::string(1 * MIB, ' ')}) {
    testing::write_text(temp.path() / READY_FILE, text);
    const PeakMemory scope;
    EXPECT_FALSE(read_ready(temp.path()));
    EXPECT_LT(scope.peak_bytes(), 1 * MIB);
  }
}

}  // namespace
}  // namespace nivora::update
