#include "gcrypt_init.h"

#include <gcrypt.h>

#include <mutex>

namespace nivora::update {

void ensure_gcrypt_ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
    gcry_check_version(nullptr);
    // Only public data and signing seeds held briefly by the release tool pass
    // through here; the locked secure-memory pool is not needed.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

}  // namespace nivora::update
