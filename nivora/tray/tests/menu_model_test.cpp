/*
 * Tests the tray menu model, which builds a tree of menu items from a translator and a set of
 * inputs and rewrites that same tree in place on each refresh. Items carry an id, a kind, a check
 * mark, an enabled flag, children and a translated text, and tests look them up by id with find.
 * The helpers flatten the tree into lists of ids so that a whole menu's layout or check state
 * compares in one assertion. The tests cover top-level order, check marks both at construction and
 * after a refresh, translation with fallback, season-driven labels, and where the update entry
 * goes.
 */
#include "nivora/tray/menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nivora::tray {
namespace {

// The baseline for every test: the season clock and the active effect agree on frost, and start at
// login is supported but off. Tests copy it and change one field, so each expectation differs from
// the defaults only by that change.
MenuInputs winter_inputs() {
  MenuInputs in;
  in.season = SeasonClock{Season::winter, EffectKind::frost};
  in.active = EffectKind::frost;
  in.supports_start_at_login = true;
  in.start_at_login = false;
  return in;
}

// Ids of the checked items anywhere in the tree.
void collect_checked(const std::vector<MenuItem>& items, std::vector<std::string>& out) {
  for (const MenuItem& it : items) {
    // The walk is depth-first and visits every item's children, not only those of submenus, so the
    // ids come out in menu order; the expected vectors below depend on that order.
    if (it.kind == ItemKind::check && it.checked) out.push_back(it.id);
    collect_checked(it.children, out);
  }
}
// Lists the ids of all checked check items in menu order, so one vector compares the marks across
// every submenu.
std::vector<std::string> checked_ids(const TrayMenu& menu) {
  std::vector<std::string> out;
  collect_checked(menu.items(), out);
  return out;
}

// Separators become "-", submenus are named by their shown text, and other items by their id, so
// one vector checks both the layout and the English titles of the submenus.
std::vector<std::string> top_ids(const TrayMenu& menu) {
  std::vector<std::string> ids;
  for (const MenuItem& it : menu.items()) {
    ids.push_back(it.kind == ItemKind::separator ? "-" : it.kind == ItemKind::submenu ? it.text : it.id);
  }
  return ids;
}

// The autostart entry is present only while supports_start_at_login is true; without it, pause is
// followed directly by the separator, and the list drops from ten entries to nine.
TEST(TrayMenuModel, TopLevelOrderWithAndWithoutStartAtLogin) {
  const Translator en = load_catalogues("en");
  MenuInputs in = winter_inputs();
  EXPECT_EQ(top_ids(TrayMenu(en, in)),
            (std::vector<std::string>{"Effect", "Intensity", "Settings", "special", "-", "pause",
                                      "autostart", "-", "hint", "quit"}));
  in.supports_start_at_login = false;
  EXPECT_EQ(top_ids(TrayMenu(en, in)),
            (std::vector<std::string>{"Effect", "Intensity", "Settings", "special", "-", "pause",
                                      "-", "hint", "quit"}));
}

TEST(TrayMenuModel, CheckStatesFollowThePreferences) {
  const Translator en = load_catalogues("en");
  struct Case {
    const char* name;
    void (*change)(MenuInputs&);
    std::vector<std::string> checked;
  };
  // Each case names the ids expected to be checked, in tree order: effect, intensity, the settings
  // submenu, then pause and autostart.
  const Case cases[] = {
      {"defaults: automatic effect, medium everything",
       [](MenuInputs&) {},
       {"effect:auto", "intensity:medium", "set:corners:auto", "set:frost_band:medium",
        "set:snow_amount:medium", "set:snow_thickness:medium", "set:snow_speed:medium", "set:icicles",
        "set:auto_plow"}},
      {"a named effect checks only that effect, even when the season picks the same kind",
       [](MenuInputs& in) {
         // The season also picks frost, but a named preference checks effect:frost and leaves
         // effect:auto unchecked.
         in.prefs.effect = "frost";
         in.prefs.intensity = Level::high;
       },
       {"effect:frost", "intensity:high", "set:corners:auto", "set:frost_band:medium",
        "set:snow_amount:medium", "set:snow_thickness:medium", "set:snow_speed:medium", "set:icicles",
        "set:auto_plow"}},
      {"an unknown effect id counts as automatic",
       [](MenuInputs& in) { in.prefs.effect = "Frost"; },
       {"effect:auto", "intensity:medium", "set:corners:auto", "set:frost_band:medium",
        "set:snow_amount:medium", "set:snow_thickness:medium", "set:snow_speed:medium", "set:icicles",
        "set:auto_plow"}},
      {"a custom corner radius checks no corner item; switches and levels off the default",
       [](MenuInputs& in) {
         // The custom radius wins over the large preset, so no set:corners item is checked;
         // turning icicles off drops set:icicles, while paused and start_at_login add pause and
         // autostart at the end.
         in.prefs.corner_radius = 7.0;
         in.prefs.corners = Corners::large;
         in.prefs.icicles = false;
         in.prefs.snow_speed = Level::low;
         in.prefs.frost_band = Level::high;
         in.prefs.paused = true;
         in.start_at_login = true;
       },
       {"effect:auto", "intensity:medium", "set:frost_band:high", "set:snow_amount:medium",
        "set:snow_thickness:medium", "set:snow_speed:low", "set:auto_plow", "pause", "autostart"}},
      {"a preset corner size without a custom radius",
       [](MenuInputs& in) { in.prefs.corners = Corners::xlarge; },
       {"effect:auto", "intensity:medium", "set:corners:xlarge", "set:frost_band:medium",
        "set:snow_amount:medium", "set:snow_thickness:medium", "set:snow_speed:medium", "set:icicles",
        "set:auto_plow"}},
  };
  // Each case runs twice: once built directly from the changed inputs, and once built from the
  // defaults and then refreshed. The second run shows that refresh clears marks the defaults had
  // set, such as set:icicles, as well as adding new ones.
  for (const Case& c : cases) {
    MenuInputs in = winter_inputs();
    c.change(in);
    TrayMenu built(en, in);
    EXPECT_EQ(checked_ids(built), c.checked) << c.name << " (at creation)";
    TrayMenu refreshed(en, winter_inputs());
    refreshed.refresh(in);
    EXPECT_EQ(checked_ids(refreshed), c.checked) << c.name << " (after a refresh)";
  }
}

TEST(TrayMenuModel, AnUnreadableStartAtLoginStateKeepsTheMark) {
  const Translator en = load_catalogues("en");
  MenuInputs in = winter_inputs();
  in.start_at_login = true;
  TrayMenu menu(en, in);
  // An empty start_at_login means the state could not be read; refresh then keeps the mark from
  // the previous inputs rather than clearing it.
  in.start_at_login.reset();
  menu.refresh(in);
  EXPECT_TRUE(menu.find("autostart")->checked);
}

TEST(TrayMenuModel, TextsInSeveralLanguages) {
  MenuInputs in = winter_inputs();
  // Autumn with mist, so the automatic label and the special item both depend on this season in
  // each language.
  in.season = SeasonClock{Season::autumn, EffectKind::mist};
  in.active = EffectKind::mist;
  struct Case {
    const char* code;
    const char* automatic;
    const char* special;
    std::string hint;
    const char* unsaved;
  };
  // The key as each system's users know it.
#ifdef _WIN32
  const std::string key = "Ctrl+Alt+Win+K";
#else
  // The hint names the shortcut with the key name each platform uses, so the expected hint is
  // built per platform.
  const std::string key = "Ctrl+Alt+Super+K";
#endif
  const Case cases[] = {
      {"en", "Automatic — Autumn (Mist)", "Call the Hedgehog", "Open this menu: " + key,
       "Changes are not being saved (see the log)"},
      {"de", "Automatisch — Herbst (Nebel)", "Igel rufen", "Dieses Menü öffnen: " + key,
       "Änderungen werden nicht gespeichert (siehe Protokoll)"},
      {"ja", "自動 — 秋（霧）", "ハリネズミを呼ぶ", "このメニューを開く：" + key, "変更は保存されていません（ログを参照）"},
  };
  for (const Case& c : cases) {
    TrayMenu menu(load_catalogues(c.code), in);
    // Before its first refresh the special item is disabled; the refresh at the next line enables
    // it.
    EXPECT_FALSE(menu.find("special")->enabled) << c.code << ": disabled until the first refresh";
    menu.refresh(in);
    EXPECT_EQ(menu.find("effect:auto")->text, c.automatic) << c.code;
    EXPECT_EQ(menu.find("special")->text, c.special) << c.code;
    EXPECT_TRUE(menu.find("special")->enabled) << c.code;
    EXPECT_EQ(menu.find("hint")->text, c.hint) << c.code;
    // The hint is informational text, so it stays disabled after refresh too.
    EXPECT_FALSE(menu.find("hint")->enabled) << c.code;
    // While changes cannot be saved the menu says so, and says nothing once they can again.
    MenuInputs unsaved = in;
    // Setting prefs_unsaved swaps the hint text for the warning, and refreshing with the original
    // inputs brings the shortcut hint back.
    unsaved.prefs_unsaved = true;
    menu.refresh(unsaved);
    EXPECT_EQ(menu.find("hint")->text, c.unsaved) << c.code;
    menu.refresh(in);
    EXPECT_EQ(menu.find("hint")->text, c.hint) << c.code;
  }
}

TEST(TrayMenuModel, MissingTextsFallBackToEnglishThenToTheKey) {
  const Translator en = load_catalogues("en");
  // The translator looks a key up in its own catalogue first, then in the English one, then shows
  // the key itself. Here quit is found in the sparse catalogue and special-tide only in English.
  Catalogue sparse = parse_catalogue("menu-quit = Sair\n");
  Catalogue english = parse_catalogue("special-tide = Send a Paper Boat\nmenu-quit = Quit\n");
  const Translator partial("xx", sparse, english);
  MenuInputs in = winter_inputs();
  // The special item's text key follows the active effect, so tide selects special-tide.
  in.active = EffectKind::tide;
  TrayMenu menu(partial, in);
  menu.refresh(in);
  EXPECT_EQ(menu.find("quit")->text, "Sair");
  EXPECT_EQ(menu.find("special")->text, "Send a Paper Boat");
  in.active = EffectKind::mist;
  menu.refresh(in);
  // special-mist is in neither catalogue, so the raw key becomes the text.
  EXPECT_EQ(menu.find("special")->text, "special-mist");
}

TEST(TrayMenuModel, TheSeasonChangeRelabelsTheAutomaticEntry) {
  const Translator en = load_catalogues("en");
  MenuInputs in = winter_inputs();
  TrayMenu menu(en, in);
  // The automatic entry names the season and the effect the clock picks; a refresh with a new pick
  // relabels it in place.
  EXPECT_EQ(menu.find("effect:auto")->text, "Automatic — Winter (Frost)");
  in.season = SeasonClock{Season::winter, EffectKind::aurora};
  menu.refresh(in);
  EXPECT_EQ(menu.find("effect:auto")->text, "Automatic — Winter (Aurora)");
}

TEST(TrayMenuModel, TheUpdateItemIsInsertedOnceJustBeforeQuit) {
  const Translator en = load_catalogues("en");
  MenuInputs in = winter_inputs();
  TrayMenu menu(en, in);
  menu.refresh(in);
  // There is no update entry until inputs carry an update_version.
  EXPECT_FALSE(menu.inserted_update_id());
  const std::size_t before = menu.items().size();

  in.update_version = "0.2.0";
  // A folder that cannot be written selects update:download rather than update:install.
  in.install_folder_writable = false;
  menu.refresh(in);
  ASSERT_EQ(menu.items().size(), before + 1);
  // The new entry takes the old position of quit, which moves to the end. With the ten baseline
  // items, before is 10, the entry lands at index 9 and quit at 10.
  const MenuItem& inserted = menu.items()[before - 1];
  EXPECT_EQ(inserted.id, "update:download");
  EXPECT_EQ(inserted.text, "Download version 0.2.0…");
  EXPECT_EQ(menu.items().back().id, "quit");

  in.update_version = "0.3.0";
  menu.refresh(in);
  // A second version only rewrites the entry's text; the count stays at before + 1 and the
  // inserted id is unchanged.
  ASSERT_EQ(menu.items().size(), before + 1) << "a later refresh only changes the text";
  EXPECT_EQ(menu.items()[before - 1].text, "Download version 0.3.0…");
  EXPECT_EQ(*menu.inserted_update_id(), "update:download");
}

TEST(TrayMenuModel, AWritableInstallationOffersTheInstall) {
  const Translator en = load_catalogues("en");
  MenuInputs in = winter_inputs();
  in.update_version = "0.2.0";
  // install_folder_writable is left at its default here, and that selects update:install with the
  // restart text.
  TrayMenu menu(en, in);
  menu.refresh(in);
  ASSERT_TRUE(menu.inserted_update_id());
  EXPECT_EQ(*menu.inserted_update_id(), "update:install");
  EXPECT_EQ(menu.find("update:install")->text, "Restart to update (version 0.2.0)");
}

}  // namespace
}  // namespace nivora::tray
