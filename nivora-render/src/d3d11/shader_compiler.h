// Run-time HLSL compilation through the system's D3DCompile, loaded on demand.
// Each text is compiled once per process: layers, later pipelines and a device
// recreated after a loss reuse the kept bytecode.
#pragma once

#include <d3dcommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "d3d11/com.h"
#include "nivora/base/result.h"

namespace nivora::render::d3d11 {

enum class ShaderStage : std::uint8_t { vertex, pixel };

class ShaderCompiler {
public:
  // The newest d3dcompiler library present (d3dcompiler_47.dll on Windows 10 and
  // later); an error text when none can be loaded.
  static Result<std::shared_ptr<ShaderCompiler>> load();
  ~ShaderCompiler();
  ShaderCompiler(const ShaderCompiler&) = delete;
  ShaderCompiler& operator=(const ShaderCompiler&) = delete;

  // "d3dcompiler_47.dll", for log lines.
  const std::string& library() const { return library_; }

  // Shader model 5.0 bytecode of `text` (entry point "main"), or the compiler's
  // message. Failures are kept as well, so a refused text is not retried.
  Result<ComPtr<ID3DBlob>> compile(std::string_view text, ShaderStage stage);

private:
  using CompileFunction = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const void*, void*,
                                           const char*, const char*, UINT, UINT, ID3DBlob**,
                                           ID3DBlob**);
  ShaderCompiler(HMODULE module, CompileFunction compile, std::string library);

  HMODULE module_;
  CompileFunction compile_;
  std::string library_;
  std::unordered_map<std::string, std::variant<ComPtr<ID3DBlob>, std::string>> kept_[2];
};

}  // namespace nivora::render::d3d11
