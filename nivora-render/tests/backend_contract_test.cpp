// The failure contract every backend keeps (see gpu.h), checked on each backend
// that runs here: the recording backend and OpenGL (EGL natively, WGL under wine).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gl_fixture.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/readback.h"
#include "nivora/render/recording.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

// When the device cannot be made, the name carries the reason and SetUp prints it with the failed
// assertion.
struct Backend {
  std::string name;
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Surface> surface;  // a surface without a window, not yet configured
};

// The name also becomes the suffix of each test's name, and make runs again for every test.
struct BackendCase {
  const char* name;
  std::function<Backend()> make;
};

// The device and the surface share one journal.
Backend recording_backend() {
  auto journal = std::make_shared<recording::Journal>();
  return {"recording", std::make_shared<recording::Device>(journal),
          std::make_shared<recording::Surface>(journal)};
}

// All gl cases reuse one shared context; on failure both pointers are null, so SetUp stops with
// "gl: " and the reason.
Backend gl_backend() {
  auto shared = GlTarget::shared_context();
  if (!shared.ok()) return {"gl: " + shared.error(), nullptr, nullptr};
  // The surface has no window behind it.
  return {"gl", shared.value()->device, gl::create_offscreen_surface()};
}

class BackendContract : public ::testing::TestWithParam<BackendCase> {
protected:
  void SetUp() override {
    backend_ = GetParam().make();
    // This stops the test before any call through a null device.
    ASSERT_TRUE(backend_.device) << backend_.name;
  }
  gpu::Device& device() { return *backend_.device; }
  Backend backend_;
};

TEST_P(BackendContract, WorkingDeviceReportsHealthy) { EXPECT_TRUE(device().health().ok()); }

// A complete group is built first to show the parts work, then four copies each lose one binding
// and must be refused.
TEST_P(BackendContract, BindGroupMissingABindingIsRefusedAtCreation) {
  auto layout = device().create_bind_group_layout({"contract", {}});
  auto uniforms = device().create_buffer({"contract", 256, gpu::usage::UNIFORM | gpu::usage::COPY_DST});
  auto texture = device().create_texture({.label = "contract", .width = 4, .height = 4,
                                          .usage = gpu::usage::TEXTURE_BINDING});
  auto sampler = device().create_sampler({.label = "contract"});
  ASSERT_TRUE(layout.ok() && uniforms.ok() && texture.ok() && sampler.ok());
  auto view = device().create_view(texture.value());
  ASSERT_TRUE(view.ok());
  // The same view fills both the texture slot and the terms slot.
  const gpu::BindGroupDesc complete{"contract", layout.value(), uniforms.value(), view.value(),
                                    sampler.value(), view.value()};
  EXPECT_TRUE(device().create_bind_group(complete).ok());

  struct Missing {
    const char* binding;
    gpu::BindGroupDesc desc;
  };
  // Every case starts as a copy of the complete description.
  Missing cases[] = {{"uniform buffer", complete}, {"texture", complete}, {"sampler", complete},
                     {"terms texture", complete}};
  cases[0].desc.uniform_buffer = nullptr;
  cases[1].desc.texture = nullptr;
  cases[2].desc.sampler = nullptr;
  cases[3].desc.terms = nullptr;
  for (const Missing& m : cases) {
    auto group = device().create_bind_group(m.desc);
    ASSERT_FALSE(group.ok()) << "without " << m.binding;
    // A missing binding must be refused with invalid_input specifically, not with any other error.
    EXPECT_EQ(group.code(), ErrorCode::invalid_input) << m.binding;
  }
}

// Before configure, both calls report outdated instead of failing in some other way.
TEST_P(BackendContract, UnconfiguredSurfaceNeitherAcquiresNorPresents) {
  EXPECT_EQ(backend_.surface->acquire().status, gpu::AcquireStatus::outdated);
  EXPECT_EQ(backend_.surface->present(), gpu::PresentStatus::outdated);
}

// For a 24×16 configuration, the acquired target must be exactly 24 by 16, and presenting it must
// succeed.
TEST_P(BackendContract, ConfiguredSurfaceHandsOutATargetOfItsSize) {
  gpu::SurfaceConfig config;
  config.width = 24;
  config.height = 16;
  ASSERT_TRUE(backend_.surface->configure(device(), config).ok());
  const gpu::SurfaceTexture current = backend_.surface->acquire();
  ASSERT_EQ(current.status, gpu::AcquireStatus::success);
  EXPECT_EQ(current.texture->width(), 24u);
  EXPECT_EQ(current.texture->height(), 16u);
  EXPECT_EQ(backend_.surface->present(), gpu::PresentStatus::success);
}

// Each test is named after its case, for example
// EveryBackend/BackendContract.WorkingDeviceReportsHealthy/gl.
INSTANTIATE_TEST_SUITE_P(EveryBackend, BackendContract,
                         ::testing::Values(BackendCase{"recording", recording_backend},
                                           BackendCase{"gl", gl_backend}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nivora::render
