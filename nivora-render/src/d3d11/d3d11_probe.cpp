#include "d3d11/d3d11_probe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "d3d11/d3d11_objects.h"
#include "d3d11/surfaces.h"
#include "nivora/core/shader_contract.h"
#include "nivora/log.h"
#include "shader_sources.h"

namespace nivora::render::d3d11 {
namespace {

struct NamedProgram {
  ShaderProgram program;
  const char* name;
};
constexpr std::array<NamedProgram, 4> FULL_SCREEN_PROGRAMS = {{
    {ShaderProgram::frost, "frost"},
    {ShaderProgram::aurora, "aurora"},
    {ShaderProgram::tide, "tide"},
    {ShaderProgram::mist, "mist"},
}};

// A compiler message can run to many lines; the first says what went wrong.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Both stages of one program's HLSL text.
Status compiles(ShaderCompiler& compiler, std::span<const gpu::ShaderSource> sources, const std::string& name) {
  const auto hlsl = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
    return s.language == gpu::ShaderLanguage::hlsl50;
  });
  if (hlsl == sources.end()) return Error{log::format("o programa {} não tem texto HLSL", name)};
  for (const auto& [text, stage] : {std::pair{hlsl->vertex, ShaderStage::vertex},
                                    std::pair{hlsl->fragment, ShaderStage::pixel}}) {
    auto code = compiler.compile(text, stage);
    if (!code.ok()) {
      return Error{log::format("{} recusa o programa {}: {}", compiler.library(), name, first_line(code.error()))};
    }
  }
  return Done{};
}

// Every particle program and full-screen program. On real Windows this is the
// start's one compile; the bytecode is kept for the layers' pipelines.
Status compiles_every_program(ShaderCompiler& compiler) {
  for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
    auto compiled = compiles(compiler, particle_shader_sources(shape_id), log::format("particles {}", shape_id));
    if (!compiled.ok()) return compiled;
  }
  for (const NamedProgram& p : FULL_SCREEN_PROGRAMS) {
    auto compiled = compiles(compiler, shader_sources(p.program), p.name);
    if (!compiled.ok()) return compiled;
  }
  return Done{};
}

Result<std::shared_ptr<CompositionLibrary>> composition_for(gpu::Device& device) {
  ComPtr<IDXGIDevice> dxgi;
  const HRESULT cast = static_cast<Device&>(device).core()->device.As(&dxgi);
  if (FAILED(cast)) return Error{log::format("IDXGIDevice indisponível ({})", hresult_text(cast))};
  return CompositionLibrary::load(*dxgi.Get());
}

}  // namespace

Probe probe() {
  auto compiler = ShaderCompiler::load();
  auto instance = create_instance(compiler.ok() ? compiler.value() : nullptr, Presentation{});
  auto adapter = instance->request_adapter({});
  std::shared_ptr<gpu::Device> device;
  if (adapter.ok()) {
    auto made = adapter.value()->request_device({"nivora", {}});
    if (made.ok()) device = made.value().device;
  }

  if (!device) {
    const Error none{adapter.ok() ? "sem dispositivo" : adapter.error()};
    return {none, Error{"sem dispositivo Direct3D 11"}};
  }
  Probe result{compiler, composition_for(*device)};
  if (compiler.ok()) {
    if (auto compiled = compiles_every_program(*compiler.value()); !compiled.ok()) {
      result.compiler = compiled.failure();
    }
  }
  return result;
}

}  // namespace nivora::render::d3d11
