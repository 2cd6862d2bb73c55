#include "gl/gl_functions.h"

namespace nivora::render::gl {
namespace {
Functions table;
}  // namespace

Status load_functions(ProcLookup lookup) {
  Functions loaded;
#define NIVORA_GL_LOAD(type, name)                                               \
  loaded.name = reinterpret_cast<type>(lookup("gl" #name));                      \
  if (loaded.name == nullptr) {                                                  \
    return fail("função OpenGL ausente: gl" #name, ErrorCode::unsupported);      \
  }
  NIVORA_GL_FUNCTIONS(NIVORA_GL_LOAD)
#undef NIVORA_GL_LOAD
  loaded.GetGraphicsResetStatus =
      reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(lookup("glGetGraphicsResetStatus"));
  if (loaded.GetGraphicsResetStatus == nullptr) {
    loaded.GetGraphicsResetStatus =
        reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(lookup("glGetGraphicsResetStatusARB"));
  }
  table = loaded;
  return Done{};
}

const Functions& api() { return table; }

}  // namespace nivora::render::gl
