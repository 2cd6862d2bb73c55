/*
 * Builds the update context from the live process: signing key, base address, staging folder,
 * running executable path, and callables that make the HTTP client and start a detached program.
 */
#include "nivora/update/context.h"

#include "file_ops.h"
#include "nivora/update/settings.h"
#include "nivora/update/staging.h"

namespace nivora::update {

UpdateContext UpdateContext::current() {
  return UpdateContext{
      update_key(),
      update_base_url(),
      staging_folder(),
      running_executable_path(),
      [] { return update_agent(); },
      [](const std::filesystem::path& program, const std::string& argument) {
        return start_detached(program, argument);
      },
  };
}

}  // namespace nivora::update
