// The surfaces of the Direct3D 11 backend (internal).
#pragma once

#include <dcomp.h>
#include <dxgi.h>

#include <memory>

#include "d3d11/com.h"
#include "d3d11/d3d11_backend.h"
#include "nivora/base/result.h"

namespace nivora::render::d3d11 {

// dcomp.dll, loaded at run time: it is missing before Windows 8 and a stub
// (E_NOTIMPL) under wine.
class CompositionLibrary {
public:
  // Loads the library and proves that a composition device can be created for
  // `device`; the error text says why not.
  static Result<std::shared_ptr<CompositionLibrary>> load(IDXGIDevice& device);
  ~CompositionLibrary();
  CompositionLibrary(const CompositionLibrary&) = delete;
  CompositionLibrary& operator=(const CompositionLibrary&) = delete;

  Result<ComPtr<IDCompositionDevice>> create_device(IDXGIDevice& device) const;

private:
  using CreateFunction = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);
  CompositionLibrary(HMODULE module, CreateFunction create) : module_(module), create_(create) {}
  HMODULE module_;
  CreateFunction create_;
};

// A flip-model swap chain for composition (BGRA8, premultiplied alpha), the
// content of a visual on a composition target for `window`.
std::shared_ptr<gpu::Surface> create_composition_surface(HWND window,
                                                         std::shared_ptr<CompositionLibrary> library);


}  // namespace nivora::render::d3d11
