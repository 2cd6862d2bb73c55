#include "gl/gl_adapter.h"

#include "nivora/log.h"

namespace nivora::render::gl {
namespace {

class Adapter final : public gpu::Adapter {
public:
  explicit Adapter(std::shared_ptr<Context> context) : context_(std::move(context)) {}

  std::string info() const override {
    const auto& gl = api();
    const auto text = [&](GLenum name) {
      const GLubyte* value = gl.GetString(name);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
    };
    return log::format("{} ({}), OpenGL {}, backend Gl", text(GL_RENDERER), text(GL_VENDOR),
                       text(GL_VERSION));
  }

  gpu::Limits limits() const override {
    GLint max_size = 0;
    api().GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    gpu::Limits limits;
    limits.max_texture_dimension_1d = static_cast<std::uint32_t>(max_size);
    limits.max_texture_dimension_2d = static_cast<std::uint32_t>(max_size);
    return limits;
  }

  Result<gpu::DeviceAndQueue> request_device(const gpu::DeviceDesc& desc) override {
    // A context that was reset stays unusable; a new one comes with a new adapter.
    if (api().GetGraphicsResetStatus != nullptr && api().GetGraphicsResetStatus() != GL_NO_ERROR) {
      return Error{"contexto OpenGL perdido"};
    }
    if (desc.required_limits.max_texture_dimension_2d > limits().max_texture_dimension_2d) {
      return Error{"limite de textura acima do que o adaptador oferece"};
    }
    auto timer = std::make_shared<GpuTimer>(context_);
    return gpu::DeviceAndQueue{std::make_shared<Device>(context_, timer), std::make_shared<Queue>(timer)};
  }

private:
  std::shared_ptr<Context> context_;
};

}  // namespace

Result<std::shared_ptr<gpu::Adapter>> adapter_for_context(std::shared_ptr<Context> context,
                                                          ProcLookup lookup) {
  if (auto loaded = load_functions(lookup); !loaded.ok()) return loaded.failure();
  return std::shared_ptr<gpu::Adapter>(std::make_shared<Adapter>(std::move(context)));
}

void wait_idle() { api().Finish(); }

}  // namespace nivora::render::gl
