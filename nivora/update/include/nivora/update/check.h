// The background update check: fetch and verify the manifest, download the
// Windows package into its own version folder while hashing it, and stage it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nivora/update/context.h"
#include "nivora/base/result.h"

namespace nivora::update {

inline constexpr std::uint64_t MAX_PACKAGE_SIZE = 314'572'800;  // 300 MiB
inline constexpr std::size_t DOWNLOAD_PIECE = 65'536;

// The version that is staged and ready (none when nothing newer is offered), or
// an error text. Runs on its own thread; shares nothing with the caller. Never
// throws: running out of memory or any other exception becomes the error text.
Result<std::optional<std::string>> check_for_update() noexcept;
Result<std::optional<std::string>> check_for_update(const UpdateContext& context) noexcept;

}  // namespace nivora::update
