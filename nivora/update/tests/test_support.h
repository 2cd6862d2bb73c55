// Shared helpers of the update tests: temporary folders, environment changes,
// signing documents with a key pair made at test time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "nivora/base/result.h"
#include "nivora/update/ed25519_sign.h"
#include "nivora/update/manifest.h"

namespace nivora::update::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Sets (or, with none, removes) an environment variable for the object's lifetime.
class ScopedEnvironment {
public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Removes every proxy variable for the object's lifetime, so loopback requests go
// straight to the test server.
class NoProxies {
public:
  NoProxies();

private:
  ScopedEnvironment all_upper_, all_lower_, https_upper_, https_lower_, http_upper_, http_lower_, no_upper_,
      no_lower_;
};

// A signing key pair made for one test.
struct TestSigner {
  Ed25519Seed seed = ed25519_generate_seed();
  Ed25519PublicKey key = ed25519_public_key(seed);

  // The `Signed` JSON document for these exact manifest bytes.
  std::string sign(const std::string& manifest_text) const;
};

// For EXPECT_TRUE/ASSERT_TRUE: passes on success and shows the failure's text otherwise.
template <typename T>
::testing::AssertionResult succeeded(const Result<T>& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << result.error();
}

// The failure's text, to compare with the expected one; empty for a success.
template <typename T>
std::string failure_text(const Result<T>& result) {
  return result.ok() ? std::string() : result.error();
}

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(const std::string& bytes);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace nivora::update::testing
