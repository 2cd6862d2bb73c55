#include "d3d11/shader_compiler.h"

#include <array>

#include "nivora/log.h"

namespace nivora::render::d3d11 {
namespace {

// Newest first: 47 ships with Windows 10 and later; the older ones come with
// redistributables (and wine has them all).
constexpr std::array<const wchar_t*, 3> COMPILER_LIBRARIES = {
    L"d3dcompiler_47.dll", L"d3dcompiler_46.dll", L"d3dcompiler_43.dll"};

constexpr const char* TARGETS[2] = {"vs_5_0", "ps_5_0"};

std::string blob_text(ID3DBlob* blob) {
  if (blob == nullptr) return {};
  std::string text(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize());
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string utf8_from_wide(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

Result<std::shared_ptr<ShaderCompiler>> ShaderCompiler::load() {
  for (const wchar_t* name : COMPILER_LIBRARIES) {
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) continue;
    auto function = reinterpret_cast<CompileFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "D3DCompile")));
    if (function == nullptr) {
      FreeLibrary(module);
      continue;
    }
    return std::shared_ptr<ShaderCompiler>(
        new ShaderCompiler(module, function, utf8_from_wide(name)));
  }
  return Error{"nenhum compilador de shaders (d3dcompiler_47.dll, _46 ou _43) encontrado"};
}

ShaderCompiler::ShaderCompiler(HMODULE module, CompileFunction function, std::string library)
    : module_(module), compile_(function), library_(std::move(library)) {}

ShaderCompiler::~ShaderCompiler() {
  // Blobs come from the library's allocator: release them before unloading it.
  for (auto& kept : kept_) kept.clear();
  FreeLibrary(module_);
}

Result<ComPtr<ID3DBlob>> ShaderCompiler::compile(std::string_view text, ShaderStage stage) {
  auto& kept = kept_[static_cast<int>(stage)];
  auto found = kept.find(std::string(text));
  if (found == kept.end()) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> messages;
    const HRESULT result =
        compile_(text.data(), text.size(), "nivora", nullptr, nullptr, "main",
                 TARGETS[static_cast<int>(stage)], 0, 0, code.GetAddressOf(), messages.GetAddressOf());
    std::variant<ComPtr<ID3DBlob>, std::string> outcome;
    if (SUCCEEDED(result) && code) {
      outcome = code;
    } else {
      std::string why = blob_text(messages.Get());
      outcome = log::format("D3DCompile {} ({}): {}", TARGETS[static_cast<int>(stage)],
                            hresult_text(result), why.empty() ? "sem mensagem" : why);
    }
    found = kept.emplace(std::string(text), std::move(outcome)).first;
  }
  if (const auto* code = std::get_if<ComPtr<ID3DBlob>>(&found->second)) return *code;
  return Error{std::get<std::string>(found->second)};
}

}  // namespace nivora::render::d3d11
