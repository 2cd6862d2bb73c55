// COM helpers shared by the Direct3D 11 backend.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

namespace nivora::render::d3d11 {

using Microsoft::WRL::ComPtr;

inline constexpr const char* D3D11_LOG_TARGET = "gpu::d3d11";

// "0x887A0005"-style text for HRESULTs in error texts and log lines.
inline std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// UTF-8 for the wide texts Windows hands out (adapter names).
std::string utf8_from_wide(const wchar_t* text);

}  // namespace nivora::render::d3d11
