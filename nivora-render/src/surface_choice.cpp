#include "nivora/render/surface_choice.h"

#include <algorithm>

namespace nivora::render {

std::optional<gpu::TextureFormat> choose_surface_format(std::span<const gpu::TextureFormat> offered) {
  if (offered.empty()) return std::nullopt;
  // A plain format hands the shaders' display values to the compositor unchanged.
  auto plain = std::find_if(offered.begin(), offered.end(), [](gpu::TextureFormat f) {
    return f == gpu::TextureFormat::rgba8_unorm || f == gpu::TextureFormat::bgra8_unorm;
  });
  return plain != offered.end() ? *plain : offered.front();
}

AlphaChoice choose_alpha_mode(std::span<const gpu::AlphaMode> offered) {
  for (gpu::AlphaMode wanted : {gpu::AlphaMode::premultiplied, gpu::AlphaMode::postmultiplied}) {
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) return {wanted, true};
  }
  return {offered.empty() ? gpu::AlphaMode::automatic : offered.front(), false};
}

std::string alpha_mode_list(std::span<const gpu::AlphaMode> modes) {
  std::string text = "[";
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) text += ", ";
    text += gpu::alpha_mode_name(modes[i]);
  }
  return text + "]";
}

}  // namespace nivora::render
