#include "nivora/render/gpu.h"

namespace nivora::render::gpu {

Status check_complete(const BindGroupDesc& desc) {
  if (!desc.uniform_buffer || !desc.texture || !desc.sampler || !desc.terms) {
    return fail("grupo de ligação incompleto", ErrorCode::invalid_input);
  }
  return Done{};
}

}  // namespace nivora::render::gpu
