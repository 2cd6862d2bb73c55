// libgcrypt must be initialised once per process before any other call.
#pragma once

namespace nivora::update {

void ensure_gcrypt_ready();

}  // namespace nivora::update
