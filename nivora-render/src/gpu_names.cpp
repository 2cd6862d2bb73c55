#include "nivora/render/gpu.h"

namespace nivora::render::gpu {

std::string_view format_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::rgba8_unorm: return "Rgba8Unorm";
    case TextureFormat::rgba8_unorm_srgb: return "Rgba8UnormSrgb";
    case TextureFormat::bgra8_unorm: return "Bgra8Unorm";
    case TextureFormat::bgra8_unorm_srgb: return "Bgra8UnormSrgb";
    case TextureFormat::rgb10a2_unorm: return "Rgb10a2Unorm";
    case TextureFormat::rgba16_float: return "Rgba16Float";
    case TextureFormat::r8_unorm: return "R8Unorm";
    case TextureFormat::rgba16_unorm: return "Rgba16Unorm";
  }
  return "?";
}

std::string_view alpha_mode_name(AlphaMode mode) {
  switch (mode) {
    case AlphaMode::automatic: return "Auto";
    case AlphaMode::opaque: return "Opaque";
    case AlphaMode::premultiplied: return "PreMultiplied";
    case AlphaMode::postmultiplied: return "PostMultiplied";
    case AlphaMode::inherit: return "Inherit";
  }
  return "?";
}

std::string_view acquire_status_name(AcquireStatus status) {
  switch (status) {
    case AcquireStatus::success: return "Success";
    case AcquireStatus::suboptimal: return "Suboptimal";
    case AcquireStatus::timeout: return "Timeout";
    case AcquireStatus::outdated: return "Outdated";
    case AcquireStatus::lost: return "Lost";
    case AcquireStatus::occluded: return "Occluded";
    case AcquireStatus::validation_error: return "Validation";
    case AcquireStatus::device_lost: return "DeviceLost";
  }
  return "?";
}

std::string_view present_status_name(PresentStatus status) {
  switch (status) {
    case PresentStatus::success: return "Success";
    case PresentStatus::outdated: return "Outdated";
    case PresentStatus::lost: return "Lost";
    case PresentStatus::device_lost: return "DeviceLost";
  }
  return "?";
}

std::string_view shader_language_name(ShaderLanguage language) {
  switch (language) {
    case ShaderLanguage::glsl330: return "GLSL 330";
    case ShaderLanguage::hlsl50: return "HLSL 5.0";
  }
  return "?";
}

}  // namespace nivora::render::gpu
