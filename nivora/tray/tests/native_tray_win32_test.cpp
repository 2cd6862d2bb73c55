#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "native_tray_win32.h"
#include "nivora/tray/native_tray.h"
#include "wide_text.h"

namespace nivora::tray {
namespace {

MenuInputs inputs() {
  MenuInputs in;
  in.season = SeasonClock{Season::summer, EffectKind::tide};
  in.active = EffectKind::tide;
  in.supports_start_at_login = true;
  in.start_at_login = true;
  in.prefs.intensity = Level::high;
  return in;
}

std::string text_at(HMENU menu, int position) {
  wchar_t buffer[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
  return win32::narrow(buffer);
}

UINT state_at(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return info.fState;
}

TEST(Win32Tray, TheNativeMenuMirrorsTheModel) {
  const Translator en = load_catalogues("en");
  MenuInputs in = inputs();
  TrayMenu model(en, in);
  model.refresh(in);
  TrayResult created = create_native_tray(model, make_icon_image(), "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.tray) << created.error;
  HMENU menu = native_menu_handle(*created.tray);

  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(model.items().size()));
  EXPECT_EQ(text_at(menu, 0), "Effect");
  EXPECT_EQ(text_at(menu, 3), "Send a Paper Boat");
  EXPECT_FALSE(state_at(menu, 3) & MFS_DISABLED);
  EXPECT_FALSE(state_at(menu, 5) & MFS_CHECKED) << "not paused";
  EXPECT_TRUE(state_at(menu, 6) & MFS_CHECKED) << "start at login";
  EXPECT_TRUE(state_at(menu, 8) & MFS_DISABLED) << "the hint is informational";
  EXPECT_EQ(text_at(menu, 8), "Open this menu: Ctrl+Alt+Win+K");

  HMENU intensity = GetSubMenu(menu, 1);
  ASSERT_NE(intensity, nullptr);
  EXPECT_FALSE(state_at(intensity, 1) & MFS_CHECKED);
  EXPECT_TRUE(state_at(intensity, 2) & MFS_CHECKED);
  HMENU effects = GetSubMenu(menu, 0);
  EXPECT_EQ(text_at(effects, 0), "Automatic — Summer (Tide)");
  EXPECT_TRUE(state_at(effects, 0) & MFS_CHECKED);

  // A change of state reaches the native menu through sync.
  in.prefs.intensity = Level::low;
  in.prefs.paused = true;
  model.refresh(in);
  EXPECT_FALSE(created.tray->sync(model));
  EXPECT_TRUE(state_at(intensity, 0) & MFS_CHECKED);
  EXPECT_FALSE(state_at(intensity, 2) & MFS_CHECKED);
  EXPECT_TRUE(state_at(menu, 5) & MFS_CHECKED) << "pause";
}

TEST(Win32Tray, TheUpdateItemAppearsOnceAboveQuitAndIsRetextedLater) {
  const Translator en = load_catalogues("en");
  MenuInputs in = inputs();
  TrayMenu model(en, in);
  TrayResult created = create_native_tray(model, make_icon_image(), "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.tray) << created.error;
  HMENU menu = native_menu_handle(*created.tray);
  const int before = GetMenuItemCount(menu);

  in.update_version = "0.2.0";
  model.refresh(in);
  EXPECT_FALSE(created.tray->sync(model));
  ASSERT_EQ(GetMenuItemCount(menu), before + 1);
  EXPECT_EQ(text_at(menu, before - 1), "Restart to update (version 0.2.0)");
  EXPECT_EQ(text_at(menu, before), "Quit Nivora App");

  in.update_version = "0.2.1";
  model.refresh(in);
  EXPECT_FALSE(created.tray->sync(model));
  EXPECT_EQ(GetMenuItemCount(menu), before + 1);
  EXPECT_EQ(text_at(menu, before - 1), "Restart to update (version 0.2.1)");
}

TEST(Win32Hotkey, TheCombinationCanBeHeldOnlyOnce) {
  HotkeyResult first = register_menu_hotkey([] {});
  ASSERT_TRUE(first.hotkey) << first.error;
  HotkeyResult second = register_menu_hotkey([] {});
  EXPECT_FALSE(second.hotkey);
  EXPECT_EQ(second.failure, HotkeyResult::Failure::registration);
  EXPECT_FALSE(second.error.empty());
  first.hotkey.reset();
  HotkeyResult again = register_menu_hotkey([] {});
  EXPECT_TRUE(again.hotkey) << "released with its object: " << again.error;
}

}  // namespace
}  // namespace nivora::tray
