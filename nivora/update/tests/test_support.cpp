#include "test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "nivora/update/base64.h"
#include "nivora/update/sha256.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace nivora::update::testing {
namespace {

std::optional<std::string> get_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // Both the C runtime's copy and the process environment, which the program reads.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
#else
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
#endif
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("nivora-update-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(get_variable(name_)) {
  set_variable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { set_variable(name_, previous_); }

NoProxies::NoProxies()
    : all_upper_("ALL_PROXY", std::nullopt),
      all_lower_("all_proxy", std::nullopt),
      https_upper_("HTTPS_PROXY", std::nullopt),
      https_lower_("https_proxy", std::nullopt),
      http_upper_("HTTP_PROXY", std::nullopt),
      http_lower_("http_proxy", std::nullopt),
      no_upper_("NO_PROXY", std::nullopt),
      no_lower_("no_proxy", std::nullopt) {}

std::string TestSigner::sign(const std::string& manifest_text) const {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(manifest_text.data()), manifest_text.size());
  return to_json(Signed{encode_base64url(bytes), encode_base64url(ed25519_sign(seed, bytes))});
}

std::string sha256_hex(const std::string& bytes) {
  Sha256 digest;
  digest.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return digest.finish_hex();
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

}  // namespace nivora::update::testing
