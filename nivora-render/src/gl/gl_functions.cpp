#include "gl/gl_functions.h"

#include <EGL/egl.h>

namespace nivora::render::gl {
namespace {
Functions table;
}  // namespace

bool load_functions(const char** missing) {
  Functions loaded;
#define NIVORA_GL_LOAD(type, name)                                               \
  loaded.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));           \
  if (loaded.name == nullptr) {                                                  \
    *missing = "gl" #name;                                                       \
    return false;                                                                \
  }
  NIVORA_GL_FUNCTIONS(NIVORA_GL_LOAD)
#undef NIVORA_GL_LOAD
  table = loaded;
  return true;
}

const Functions& api() { return table; }

}  // namespace nivora::render::gl
