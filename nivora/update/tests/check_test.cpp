#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/update/check.h"
#include "nivora/update/staging.h"
#include "test_server.h"
#include "test_support.h"

namespace nivora::update {
namespace {

namespace fs = std::filesystem;
using testing::NoProxies;
using testing::sha256_hex;
using testing::TemporaryFolder;
using testing::TestServer;
using testing::TestSigner;

constexpr const char* LATEST = "/updates/latest.json";
constexpr const char* PACKAGE = "/pkg/nivora-0.2.0.exe";

std::string json_escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string manifest_text(const std::string& version, const std::string& sha256, std::uint64_t size) {
  return to_json(Manifest{1, version, std::nullopt, Asset{"pkg/nivora-0.2.0.exe", sha256, size}});
}

class UpdateCheck : public ::testing::Test {
protected:
  void SetUp() override {
    context.key = signer.key;
    context.base_url = server.base_url();
    context.staging = staging;
    context.make_client = [] { return update_agent(); };
  }

  // Publishes a signed manifest for `package` and the package itself.
  void publish(const std::string& version, const std::string& package) {
    server.serve(LATEST, 200, signer.sign(manifest_text(version, sha256_hex(package), package.size())));
    server.serve(PACKAGE, 200, package);
  }

  std::size_t package_requests() const { return server.request_count(PACKAGE); }

  NoProxies no_proxies;
  TemporaryFolder temp;
  TestServer server;
  TestSigner signer;
  fs::path staging = temp.path() / "updates";
  UpdateContext context;
};

TEST_F(UpdateCheck, StagesAVerifiedPackageWhoseHashIsWrittenInCapitals) {
  const std::string package = "the new program";
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", upper(sha256_hex(package)), package.size())));
  server.serve(PACKAGE, 200, package);
  log::Capture capture;

  const auto result = check_for_update(context);

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), "0.2.0");
  const fs::path staged = staging / "0.2.0" / "Nivora App.exe";
  EXPECT_EQ(testing::read_text(staged), package);
  EXPECT_FALSE(fs::exists(staging / "0.2.0" / "download.part"));
  EXPECT_EQ(testing::read_text(staging / "ready.json"),
            R"({"version":"0.2.0","path":")" + json_escaped(path_to_utf8(staged)) + R"(","attempted":false,"sha256":")" +
                sha256_hex(package) + R"("})");
  EXPECT_TRUE(capture.contains("INFO nivora_app::update: atualizações: a descarregar a versão 0.2.0"));
  EXPECT_TRUE(capture.contains("INFO nivora_app::update: atualizações: versão 0.2.0 pronta"));
}

TEST_F(UpdateCheck, NothingNewerMeansNoDownload) {
  for (const char* version : {"0.1.0", "v0.1.0", "0.0.9", "0.1.0-rc.2"}) {
    publish(version, "package");
    const auto result = check_for_update(context);
    ASSERT_TRUE(result.ok()) << version << ": " << result.error();
    EXPECT_FALSE(result.value()) << version;
  }
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(UpdateCheck, AlreadyStagedVersionIsReportedWithoutDownloading) {
  fs::create_directories(staging / "0.2.0");
  testing::write_text(staging / "0.2.0" / "Nivora App.exe", "staged before");
  ASSERT_TRUE(testing::succeeded(
      write_ready(staging, Ready{"0.2.0", staging / "0.2.0" / "Nivora App.exe", false, sha256_hex("staged before")})));
  publish("0.2.0", "package");

  const auto result = check_for_update(context);

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), "0.2.0");
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_EQ(testing::read_text(staging / "0.2.0" / "Nivora App.exe"), "staged before");
}

TEST_F(UpdateCheck, StagedRecordThatIsNoLongerUsableIsDownloadedAgain) {
  fs::create_directories(staging);
  const fs::path staged = staging / "0.2.0" / "Nivora App.exe";
  // The file is gone; then a record from before staged files carried their digest.
  ASSERT_TRUE(testing::succeeded(write_ready(staging, Ready{"0.2.0", staged, false, sha256_hex("package")})));
  publish("0.2.0", "package");
  const auto result = check_for_update(context);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(package_requests(), 1u);

  testing::write_text(staging / "ready.json",
                      R"({"version":"0.2.0","path":")" + json_escaped(path_to_utf8(staged)) + R"(","attempted":false})");
  ASSERT_TRUE(check_for_update(context).ok());
  EXPECT_EQ(package_requests(), 2u);
  EXPECT_EQ(read_ready(staging)->sha256, sha256_hex("package"));
}

TEST_F(UpdateCheck, EndlessManifestBodyIsCutOffAtItsLimit) {
  // Far more than any signed document; the check stops reading at the limit.
  server.route(LATEST, TestServer::stream(64u << 20, 64u << 20, '['));
  const auto result = check_for_update(context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "o manifesto passa do limite de 262144 bytes");
  EXPECT_FALSE(fs::exists(staging));
}

// A client whose request throws, as one that runs out of memory does.
class ThrowingClient final : public HttpClient {
public:
  explicit ThrowingClient(std::function<void()> raise) : raise_(std::move(raise)) {}
  Status get(const std::string&, ResponseHandler&) override {
    raise_();
    return Done{};
  }

private:
  std::function<void()> raise_;
};

TEST_F(UpdateCheck, ExceptionsBecomeTheCheckError) {
  const struct {
    std::function<void()> raise;
    const char* error;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "sem memória"},
      {[] { throw std::runtime_error("falhou"); }, "falhou"},
      {[] { throw 7; }, "erro inesperado"},
  };
  for (const auto& c : cases) {
    context.make_client = [&] { return std::make_unique<ThrowingClient>(c.raise); };
    const auto result = check_for_update(context);
    ASSERT_FALSE(result.ok()) << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
}

// Turns the manifest's base64url text into the standard alphabet or pads it,
// keeping a signature that matches the bytes.
std::string with_manifest_text(const std::string& signed_json, const std::string& manifest) {
  auto document = parse_signed(signed_json);
  document->manifest = manifest;
  return to_json(*document);
}

TEST_F(UpdateCheck, ManifestProblemsEndTheCheckBeforeAnyDownload) {
  const std::string package = "package";
  const std::string good = manifest_text("0.2.0", sha256_hex(package), package.size());
  const TestSigner stranger;
  const std::string good_signed = signer.sign(good);
  // A manifest whose base64url form contains "-" or "_", to rewrite in the standard alphabet.
  // "???" encodes to a "_" at one of its three alignments.
  std::string spaced;
  for (std::string space; spaced.empty() || parse_signed(signer.sign(spaced))->manifest.find_first_of("-_") ==
                                                std::string::npos;
       space += ' ')
    spaced = "{" + space + R"("x":"???",)" + good.substr(1);
  std::string standard_alphabet = parse_signed(signer.sign(spaced))->manifest;
  for (char& c : standard_alphabet) c = c == '-' ? '+' : c == '_' ? '/' : c;
  std::string padded = good + "  ";
  while (parse_signed(signer.sign(padded))->manifest.size() % 4 == 0) padded += ' ';
  std::string padded_text = parse_signed(signer.sign(padded))->manifest;
  while (padded_text.size() % 4 != 0) padded_text += '=';
  std::string bad_signature = good_signed;
  bad_signature[bad_signature.size() - 5] = bad_signature[bad_signature.size() - 5] == 'A' ? 'B' : 'A';

  const std::string invalid = "manifesto com assinatura inválida";
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {"not found", 404, "", "HTTP 404"},
      {"server error", 500, good_signed, "HTTP 500"},
      {"not UTF-8", 200, "{\"manifest\":\"\xff\"}", "stream did not contain valid UTF-8"},
      {"not JSON", 200, "hello", invalid},
      {"other key", 200, stranger.sign(good), invalid},
      {"changed signature", 200, bad_signature, invalid},
      {"changed manifest", 200, with_manifest_text(good_signed, parse_signed(signer.sign(good + " "))->manifest), invalid},
      {"standard alphabet", 200, with_manifest_text(signer.sign(spaced), standard_alphabet), invalid},
      {"padding", 200, with_manifest_text(signer.sign(padded), padded_text), invalid},
      {"v 2", 200, signer.sign(R"({"v":2,"version":"0.2.0"})"), invalid},
      {"v 1.0", 200, signer.sign(R"({"v":1.0,"version":"0.2.0"})"), invalid},
      {"duplicate version", 200, signer.sign(R"({"v":1,"version":"0.2.0","version":"0.3.0"})"), invalid},
      {"absolute asset path", 200,
       signer.sign(R"({"v":1,"version":"0.2.0","windows":{"path":"/p","sha256":")" + sha256_hex(package) +
                   R"(","size":7}})"),
       invalid},
      {"short mac hash", 200,
       signer.sign(R"({"v":1,"version":"0.2.0","windows":{"path":"pkg/nivora-0.2.0.exe","sha256":")" +
                   sha256_hex(package) + R"(","size":7},"mac":{"path":"m","sha256":")" +
                   sha256_hex(package).substr(1) + R"(","size":7}})"),
       invalid},
  };
  server.serve(PACKAGE, 200, package);
  for (const auto& c : cases) {
    server.serve(LATEST, c.status, c.body);
    const auto result = check_for_update(context);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_FALSE(fs::exists(staging));

  // The same server with the untouched document stages the version.
  server.serve(LATEST, 200, good_signed);
  EXPECT_TRUE(check_for_update(context).ok());
}

TEST_F(UpdateCheck, MissingPrerequisitesAreNamed) {
  publish("0.2.0", "package");
  server.serve(LATEST, 200, signer.sign(R"({"v":1,"version":"0.2.0"})"));
  const struct {
    const char* error;
    std::function<void(UpdateContext&)> change;
  } cases[] = {
      {"sem chave de atualizações", [](UpdateContext& c) { c.key.reset(); }},
      {"sem endereço de atualizações", [](UpdateContext& c) { c.base_url.reset(); }},
      {"sem pacote para este sistema", [](UpdateContext&) {}},
  };
  for (const auto& c : cases) {
    UpdateContext changed = context;
    c.change(changed);
    const auto result = check_for_update(changed);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
  publish("0.2.0", "package");
  context.staging.reset();
  const auto result = check_for_update(context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "sem pasta de dados");
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdateCheck, SizeLimitIsCheckedBeforeTheDownload) {
  // Exactly 300 MiB passes the limit: the package is requested. The server sends
  // a short body, so the check then fails on the size without 300 MiB moving.
  const std::string hash = sha256_hex("anything");
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", hash, MAX_PACKAGE_SIZE)));
  server.route(PACKAGE, TestServer::stream(1000, 1000, 'p'));
  auto result = check_for_update(context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "o pacote não confere com o manifesto");
  EXPECT_EQ(package_requests(), 1u);

  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", hash, MAX_PACKAGE_SIZE + 1)));
  result = check_for_update(context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "pacote grande demais");
  EXPECT_EQ(package_requests(), 1u);
}

TEST_F(UpdateCheck, BodyRunningPastTheLimitIsCutOff) {
  // The manifest promises 300 MiB but the server keeps sending: the download
  // stops at the limit and the partial file stays for the next check to clear.
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", sha256_hex("x"), MAX_PACKAGE_SIZE)));
  server.route(PACKAGE, TestServer::stream(MAX_PACKAGE_SIZE + 1, MAX_PACKAGE_SIZE + 1, 'p'));

  const auto result = check_for_update(context);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "o pacote passa do limite de 314572800 bytes");
  EXPECT_LE(fs::file_size(staging / "0.2.0" / "download.part"), MAX_PACKAGE_SIZE);
  EXPECT_FALSE(fs::exists(staging / "ready.json"));
}

TEST_F(UpdateCheck, PackageDifferingInOneByteRemovesItsFolder) {
  const std::string package = "the new program";
  std::string tampered = package;
  tampered[3] = 'X';
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", sha256_hex(package), package.size())));
  server.serve(PACKAGE, 200, tampered);

  const auto result = check_for_update(context);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "o pacote não confere com o manifesto");
  EXPECT_FALSE(fs::exists(staging / "0.2.0"));
  EXPECT_FALSE(fs::exists(staging / "ready.json"));
}

TEST_F(UpdateCheck, PackageRequestErrorsArePassedOn) {
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", sha256_hex("x"), 1)));
  const auto result = check_for_update(context);  // no package route: 404
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "HTTP 404");
}

TEST_F(UpdateCheck, InterruptedDownloadLeavesItsPartAndTheNextCheckStartsClean) {
  const std::string package(200'000, 'n');
  server.serve(LATEST, 200, signer.sign(manifest_text("0.2.0", sha256_hex(package), package.size())));
  server.route(PACKAGE, TestServer::stream(package.size(), 70'000, 'n'));

  const auto interrupted = check_for_update(context);

  ASSERT_FALSE(interrupted.ok());
  EXPECT_TRUE(fs::exists(staging / "0.2.0" / "download.part"));
  EXPECT_FALSE(fs::exists(staging / "ready.json"));

  testing::write_text(staging / "0.2.0" / "leftover", "from the failed attempt");
  server.serve(PACKAGE, 200, package);
  const auto result = check_for_update(context);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(fs::exists(staging / "0.2.0" / "leftover"));
  EXPECT_FALSE(fs::exists(staging / "0.2.0" / "download.part"));
  EXPECT_EQ(fs::file_size(staging / "0.2.0" / "Nivora App.exe"), package.size());
}

TEST_F(UpdateCheck, VersionTextsThatWouldLeaveTheStagingFolderTouchNothing) {
  // A folder beside the staging folder that a careless join could delete.
  fs::create_directories(staging);
  fs::create_directories(temp.path() / "victim");
  testing::write_text(temp.path() / "victim" / "keep", "keep");
  server.serve(PACKAGE, 200, "package");
  for (const char* version : {"9.0/../../victim", "9.0\\..\\..\\victim", "9.0:stream", "COM1.9", "nul.2", "LPT3.9",
                              "1.0.", "1.0 ", "1.0\ttab"}) {
    server.serve(LATEST, 200, signer.sign(manifest_text(version, sha256_hex("package"), 7)));
    const auto result = check_for_update(context);
    ASSERT_FALSE(result.ok()) << version;
    EXPECT_EQ(result.error(), "a versão do manifesto não serve de nome de pasta") << version;
  }
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_EQ(testing::read_text(temp.path() / "victim" / "keep"), "keep");
  EXPECT_TRUE(fs::is_empty(staging));
}

}  // namespace
}  // namespace nivora::update
