// What the Windows backend chooser asks of Direct3D 11 at start.
#pragma once

#include <memory>

#include "d3d11/d3d11_backend.h"

namespace nivora::render::d3d11 {

struct Probe {
  // The compiler, when a device can be made and it takes every program (the
  // compiled programs stay with it for the devices to come); why not otherwise.
  Result<std::shared_ptr<ShaderCompiler>> compiler;
  // The composition library, when a composition device can be made for the
  // probe's device; why not otherwise (or that no device was there to try).
  Result<std::shared_ptr<CompositionLibrary>> composition;
};

Probe probe();

}  // namespace nivora::render::d3d11
