// The self-check a backend passes before the chooser trusts it: the real OpenGL
// backend draws the known frame; read-backs that turn it upside down or swap
// red and blue, and backends that cannot start, are refused with their reason
// while the chain keeps its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nivora/log.h"
#include "nivora/render/backend_self_check.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render {
namespace {

constexpr std::size_t ROW_BYTES = std::size_t{SELF_CHECK_WIDTH} * 4;

// Kept for the whole run and never torn down, as the other OpenGL fixtures do:
// Mesa leaves a few blocks behind when a headless display is closed at exit.
std::shared_ptr<gpu::Instance> headless_gl() {
  static const auto* instance = new std::shared_ptr<gpu::Instance>([] {
    auto created = gl::create_headless_instance();
    return created.ok() ? created.value() : nullptr;
  }());
  return *instance;
}

std::vector<std::uint8_t> upside_down(std::vector<std::uint8_t> rgba) {
  for (std::size_t top = 0, bottom = SELF_CHECK_HEIGHT - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * ROW_BYTES),
                     rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * ROW_BYTES),
                     rgba.begin() + static_cast<std::ptrdiff_t>(bottom * ROW_BYTES));
  }
  return rgba;
}

std::vector<std::uint8_t> red_and_blue_swapped(std::vector<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return rgba;
}

// The real OpenGL backend, its frame read back through `distort`.
BackendCandidate gl_candidate(std::string description, int& created,
                              std::vector<std::uint8_t> (*distort)(std::vector<std::uint8_t>) = nullptr) {
  return {std::move(description),
          [&created]() -> Result<std::shared_ptr<gpu::Instance>> {
            ++created;
            return headless_gl();
          },
          [distort] {
            auto surface = gl::create_offscreen_surface();
            return SelfCheckTarget{surface, [surface, distort] {
                                     auto rgba = surface->read_pixels();
                                     return distort ? distort(std::move(rgba)) : rgba;
                                   }};
          }};
}

class BackendSelfCheck : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(headless_gl()) << "headless OpenGL could not start"; }
};

TEST_F(BackendSelfCheck, TheOpenGlBackendDrawsTheKnownFrame) {
  auto surface = gl::create_offscreen_surface();
  const Status checked =
      run_backend_self_check(headless_gl(), {surface, [surface] { return surface->read_pixels(); }});
  EXPECT_TRUE(checked.ok()) << checked.error();
}

TEST_F(BackendSelfCheck, WrongFramesAreRefusedAndTheNextLinkIsTaken) {
  log::Capture capture;
  int created[5] = {};
  const BackendCandidate chain[] = {
      gl_candidate("upside down", created[0], upside_down),
      gl_candidate("red for blue", created[1], red_and_blue_swapped),
      {"cannot start", [&created] () -> Result<std::shared_ptr<gpu::Instance>> {
         ++created[2];
         return fail("no driver");
       },
       [] { return SelfCheckTarget{}; }},
      gl_candidate("right", created[3]),
      gl_candidate("also right", created[4]),
  };
  auto chosen = choose_checked_backend(chain);
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(chosen.value().index, 3u);
  EXPECT_EQ(chosen.value().instance, headless_gl());
  EXPECT_TRUE(capture.contains("GPU: upside down recusado: pixel ")) << ::testing::PrintToString(capture.lines());
  EXPECT_TRUE(capture.contains("GPU: red for blue recusado: pixel "));
  EXPECT_TRUE(capture.contains("GPU: cannot start recusado: no driver"));
  EXPECT_FALSE(capture.contains("GPU: right recusado"));
  // Tried in order, each once, and nothing after the first that passes.
  EXPECT_EQ(std::vector<int>(std::begin(created), std::end(created)), (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST_F(BackendSelfCheck, NoLinkPassingIsAnErrorWithEveryReason) {
  int created[2] = {};
  const BackendCandidate chain[] = {gl_candidate("first", created[0], upside_down),
                                    gl_candidate("second", created[1], red_and_blue_swapped)};
  auto chosen = choose_checked_backend(chain);
  ASSERT_FALSE(chosen.ok());
  EXPECT_NE(chosen.error().find("first (pixel "), std::string::npos) << chosen.error();
  EXPECT_NE(chosen.error().find("second (pixel "), std::string::npos) << chosen.error();
}

TEST(SelfCheckPixels, AnEmptyOrShortFrameIsNotTheKnownOne) {
  const std::vector<std::uint8_t> transparent(std::size_t{SELF_CHECK_WIDTH} * SELF_CHECK_HEIGHT * 4, 0);
  EXPECT_FALSE(check_self_check_pixels(transparent).ok());
  const std::vector<std::uint8_t> short_frame(16, 0);
  EXPECT_FALSE(check_self_check_pixels(short_frame).ok());
}

}  // namespace
}  // namespace nivora::render
