// What the Windows backend chooser asks of Direct3D 11 at start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "d3d11/d3d11_backend.h"

namespace nivora::render::d3d11 {

struct Probe {
  // Set when a device can be made and the compiler takes every program; the
  // compiled programs stay with it for the devices to come.
  std::shared_ptr<ShaderCompiler> compiler;
  std::string refusal;  // why not, otherwise
  // Set when a composition device can be made for the probe's device.
  std::shared_ptr<CompositionLibrary> composition;
  std::string composition_refusal;  // why not (or that no device was there to try)
};

Probe probe();

}  // namespace nivora::render::d3d11
