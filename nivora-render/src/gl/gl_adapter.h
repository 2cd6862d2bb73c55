// The adapter of the OpenGL backend: one current GL context, whatever context
// API (EGL, WGL) made it. Its device and queue draw with that context.
#pragma once

#include <memory>

#include "gl/gl_objects.h"

namespace nivora::render::gl {

// Loads the GL entry points through `lookup` (the context must be current) and
// wraps the context as an adapter; an error text when an entry point is missing.
Result<std::shared_ptr<gpu::Adapter>> adapter_for_context(std::shared_ptr<Context> context,
                                                          ProcLookup lookup);

}  // namespace nivora::render::gl
