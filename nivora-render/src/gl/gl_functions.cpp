#include "gl/gl_functions.h"

namespace nivora::render::gl {
namespace {
Functions table;
TimerFunctions timer_table;

TimerFunctions load_timer_functions(ProcLookup lookup) {
  TimerFunctions t;
  t.GenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(lookup("glGenQueries"));
  t.DeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(lookup("glDeleteQueries"));
  t.QueryCounter = reinterpret_cast<PFNGLQUERYCOUNTERPROC>(lookup("glQueryCounter"));
  t.GetQueryObjectiv = reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(lookup("glGetQueryObjectiv"));
  t.GetQueryObjectui64v = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(lookup("glGetQueryObjectui64v"));
  return t;
}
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
  timer_table = load_timer_functions(lookup);
  return Done{};
}

const Functions& api() { return table; }
const TimerFunctions& timer_api() { return timer_table; }

}  // namespace nivora::render::gl
