// The Windows backend chooser: best first, every refusal logged with its reason.
#include <gtest/gtest.h>

#include <windows.h>

#include "nivora/log.h"
#include "nivora/render/windows_backend.h"

namespace nivora::render {
namespace {

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsBackendChoice, EveryBetterChoiceIsLoggedAsRefusedWithItsReason) {
  log::Capture capture;
  auto chosen = create_windows_instance();
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  ASSERT_TRUE(chosen.value().instance);
  const WindowsGpu& gpu = chosen.value();
  EXPECT_TRUE(capture.contains("GPU: a usar " + gpu.description));

  const bool direct3d = gpu.description.starts_with("Direct3D 11");
  const bool composition = gpu.presentation == WindowsPresentation::composition;
  // Direct3D is refused when its compiler is, or when it fails to draw the known frame.
  EXPECT_EQ(capture.contains("GPU: Direct3D 11 recusado: ") ||
                capture.contains("GPU: Direct3D 11 + UpdateLayeredWindow recusado: "),
            !direct3d);
  EXPECT_EQ(capture.contains("GPU: DirectComposition recusada: "), !composition);
  // Only DirectComposition needs a window without a redirection bitmap.
  EXPECT_EQ(gpu.layer_window_ex_style, composition ? DWORD{WS_EX_NOREDIRECTIONBITMAP} : DWORD{0});
  // Exactly one choice, made once.
  int choices = 0;
  for (const auto& line : capture.lines()) choices += line.find("GPU: a usar ") != std::string::npos;
  EXPECT_EQ(choices, 1);
}

TEST(WindowsBackendChoice, WineEndsAtOpenGlWithReadBackAndSaysWhy) {
  if (!running_under_wine()) GTEST_SKIP() << "the refusals asserted here are wine's";
  log::Capture capture;
  auto chosen = create_windows_instance();
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(chosen.value().description, "OpenGL 3.3 (WGL) + UpdateLayeredWindow");
  EXPECT_EQ(chosen.value().presentation, WindowsPresentation::layered_window);
  // Wine's D3DCompile cannot read the translated programs; its dcomp.dll is a stub.
  EXPECT_TRUE(capture.contains("GPU: Direct3D 11 recusado: d3dcompiler_47.dll recusa o programa"))
      << ::testing::PrintToString(capture.lines());
  EXPECT_TRUE(capture.contains("GPU: DirectComposition recusada: DCompositionCreateDevice falhou"))
      << ::testing::PrintToString(capture.lines());
}

}  // namespace
}  // namespace nivora::render
