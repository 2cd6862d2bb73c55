// Everything the update operations take from the running program and its system,
// gathered so that tests can point them at their own folders, keys, servers and
// executables. `UpdateContext::current()` is the real program's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "nivora/base/result.h"
#include "nivora/update/ed25519.h"
#include "nivora/update/http.h"

namespace nivora::update {

struct UpdateContext {
  std::optional<Ed25519PublicKey> key;               // update_key()
  std::optional<std::string> base_url;               // update_base_url()
  std::optional<std::filesystem::path> staging;      // staging_folder()
  std::optional<std::filesystem::path> executable;   // the running executable
  std::function<std::unique_ptr<HttpClient>()> make_client;
  // Starts `program` with the single argument `argument` without waiting for it;
  // fails with the system's error text.
  std::function<Status(const std::filesystem::path& program, const std::string& argument)> start_process;

  static UpdateContext current();
};

}  // namespace nivora::update
