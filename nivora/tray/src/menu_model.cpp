/*
 * Builds the tray menu tree from translated text and keeps its labels, enabled states and check
 * marks in step with the current inputs. The constructor lays out the fixed items once through
 * small item builders. refresh then finds items by command id and rewrites them, with checked_for
 * deriving each mark from the preferences. Ids such as "set:frost_band:high" are built from the
 * same tables that checked_for parses, so the tables and the prefixes must change together. The
 * update item is held aside and inserted once, before the last item, when a version is offered.
 */
#include "nivora/tray/menu_model.h"

#include <array>
#include <string>

namespace nivora::tray {
namespace {

// Symbols that appear in the translated hint text; hint_text swaps every occurrence of this exact
// sequence for the spelled-out key names below.
constexpr std::string_view SHORTCUT_SYMBOLS = "⌃⌥⌘K";
#ifdef _WIN32
constexpr std::string_view SHORTCUT_TEXT = "Ctrl+Alt+Win+K";
#else
constexpr std::string_view SHORTCUT_TEXT = "Ctrl+Alt+Super+K";  // the Windows key's name on Linux desktops
#endif

// One row per level setting. The member pointer lets checked_for read the matching Level from
// Preferences without a separate case for each setting.
struct LevelSetting {
  std::string_view id;       // the part of the item id after "set:"
  std::string_view heading;  // submenu text key
  std::string_view prefix;   // item text keys: prefix + "low" / "medium" / "high"
  Level Preferences::*field;
};

constexpr std::array<LevelSetting, 4> SNOW_LEVELS = {{
    {"frost_band", "set-frost-band", "band-", &Preferences::frost_band},
    {"snow_amount", "set-snow-amount", "amount-", &Preferences::snow_amount},
    {"snow_thickness", "set-snow-thickness", "thickness-", &Preferences::snow_thickness},
    {"snow_speed", "set-snow-speed", "speed-", &Preferences::snow_speed},
}};

constexpr std::array<Level, 3> LEVELS = {Level::low, Level::medium, Level::high};
constexpr std::array<Corners, 5> CORNERS = {Corners::automatic, Corners::small, Corners::medium,
                                            Corners::large, Corners::xlarge};

std::string cat(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

// Items start unchecked; refresh_checks sets the marks once the tree is built.
MenuItem item(std::string id, std::string text, bool enabled = true) {
  return MenuItem{ItemKind::normal, std::move(id), std::move(text), enabled, false, {}};
}
MenuItem check(std::string id, std::string text) {
  return MenuItem{ItemKind::check, std::move(id), std::move(text), true, false, {}};
}
// One of several choices, of which exactly one is checked.
MenuItem choice(std::string id, std::string text) {
  MenuItem made = check(std::move(id), std::move(text));
  made.radio = true;
  return made;
}
MenuItem separator() { return MenuItem{ItemKind::separator, {}, {}, true, false, {}}; }
MenuItem submenu(std::string text, std::vector<MenuItem> children) {
  return MenuItem{ItemKind::submenu, {}, std::move(text), true, false, std::move(children)};
}

// Replaces each occurrence of from and resumes the search after the inserted text, so a
// replacement that contains from is not replaced again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The corner item ids end in these words, in the order of Corners.
std::string_view corner_word(Corners corners) {
  // Automatic has its own word, "auto"; every other value uses corners_name.
  return corners == Corners::automatic ? "auto" : corners_name(corners);
}

// The automatic choice comes first, labelled with the current season and its effect, then a
// separator, then one choice per effect kind with the id "effect:" plus effect_id.
std::vector<MenuItem> effect_items(const Translator& tr, SeasonClock season) {
  std::vector<MenuItem> items;
  items.push_back(choice("effect:auto", automatic_label(tr, season)));
  items.push_back(separator());
  for (EffectKind kind : ALL_EFFECT_KINDS) {
    items.push_back(choice(cat("effect:", effect_id(kind)), tr.tr(cat("effect-", effect_id(kind)))));
  }
  return items;
}

std::vector<MenuItem> intensity_items(const Translator& tr) {
  std::vector<MenuItem> items;
  for (Level level : LEVELS) {
    items.push_back(choice(cat("intensity:", level_name(level)), tr.tr(cat("intensity-", level_name(level)))));
  }
  return items;
}

// Ids built here follow "set:corners:<word>" and "set:<setting id>:<level>", which checked_for
// splits by prefix; for example, snow_speed at the medium level gives "set:snow_speed:" plus
// level_name(Level::medium), with the text key "speed-" plus the same name.
std::vector<MenuItem> settings_items(const Translator& tr) {
  std::vector<MenuItem> corners;
  for (Corners c : CORNERS) {
    corners.push_back(choice(cat("set:corners:", corner_word(c)), tr.tr(cat("corner-", corner_word(c)))));
  }
  std::vector<MenuItem> snow;
  for (const LevelSetting& setting : SNOW_LEVELS) {
    std::vector<MenuItem> levels;
    for (Level level : LEVELS) {
      levels.push_back(choice(cat(cat("set:", setting.id), cat(":", level_name(level))),
                             tr.tr(cat(setting.prefix, level_name(level)))));
    }
    snow.push_back(submenu(tr.tr(setting.heading), std::move(levels)));
  }
  snow.push_back(check("set:icicles", tr.tr("set-icicles")));
  snow.push_back(check("set:auto_plow", tr.tr("set-auto-plow")));

  std::vector<MenuItem> items;
  items.push_back(submenu(tr.tr("set-corners"), std::move(corners)));
  items.push_back(submenu(tr.tr("set-snow-group"), std::move(snow)));
  items.push_back(separator());
  items.push_back(item("set:reset", tr.tr("set-reset")));
  return items;
}

// Whether a check item of the tree is checked for these preferences.
bool checked_for(std::string_view id, const MenuInputs& in) {
  const Preferences& p = in.prefs;
  // No selected effect means automatic mode, so only then is the automatic choice checked.
  if (id == "effect:auto") return !selected_effect(p).has_value();
  if (id.starts_with("effect:")) {
    const auto named = selected_effect(p);
    // 7 is the length of "effect:", so the remainder is compared with the selected effect's id; no
    // effect kind is checked while automatic.
    return named && id.substr(7) == effect_id(*named);
  }
  // 10 skips "intensity:".
  if (id.starts_with("intensity:")) return id.substr(10) == level_name(p.intensity);
  if (id == "pause") return p.paused;
  if (id == "autostart") return in.start_at_login.value_or(false);
  if (id == "set:icicles") return p.icicles;
  if (id == "set:auto_plow") return p.auto_plow;
  if (id.starts_with("set:corners:")) {
    // 12 skips "set:corners:". While an explicit corner_radius is set, no corner choice is checked
    // at all.
    return !p.corner_radius.has_value() && id.substr(12) == corner_word(p.corners);
  }
  // The level settings are tried last, and a prefix such as "set:frost_band:" selects the member
  // to compare. Ids that match nothing stay unchecked.
  for (const LevelSetting& setting : SNOW_LEVELS) {
    const std::string prefix = cat(cat("set:", setting.id), ":");
    if (id.starts_with(prefix)) return id.substr(prefix.size()) == level_name(p.*setting.field);
  }
  return false;
}

// Walks the whole tree recursively. Only check items, radio choices included, are rewritten; other
// kinds keep their marks.
void refresh_checks(std::vector<MenuItem>& items, const MenuInputs& in) {
  for (MenuItem& it : items) {
    if (it.kind == ItemKind::check) {
      // An unreadable start-at-login state leaves the mark as it was.
      if (it.id == "autostart" && !in.start_at_login) continue;
      it.checked = checked_for(it.id, in);
    }
    refresh_checks(it.children, in);
  }
}

// One template serves both find and find_mutable, and the return type follows the constness of
// items. The search is depth-first and the first match wins. Items with empty ids, such as
// separators and submenus, never match.
template <typename Items>
auto find_in(Items& items, std::string_view id) -> decltype(&items.front()) {
  for (auto& it : items) {
    if (!it.id.empty() && it.id == id) return &it;
    if (auto found = find_in(it.children, id)) return found;
  }
  return nullptr;
}

}  // namespace

// Fills the "menu-auto" text with the translated names of the season and of its effect.
std::string automatic_label(const Translator& tr, SeasonClock season) {
  const std::string season_text = tr.tr(cat("season-", season_name(season.season)));
  const std::string effect_text = tr.tr(cat("effect-", effect_id(season.effect)));
  return tr.tr("menu-auto", {{"season", season_text}, {"effect", effect_text}});
}

// The return after the switch keeps a value for an EffectKind outside the listed cases.
std::string_view special_text_key(EffectKind kind) {
  switch (kind) {
    case EffectKind::frost: return "menu-call-plow";
    case EffectKind::aurora: return "special-aurora";
    case EffectKind::dandelions: return "special-dandelions";
    case EffectKind::tide: return "special-tide";
    case EffectKind::mist: return "special-mist";
  }
  return "menu-call-plow";
}

// The order matters: refresh inserts the update item before the last entry, which is the quit
// item.
TrayMenu::TrayMenu(const Translator& tr, const MenuInputs& inputs) : tr_(tr) {
  items_.push_back(submenu(tr_.tr("menu-effect"), effect_items(tr_, inputs.season)));
  items_.push_back(submenu(tr_.tr("menu-intensity"), intensity_items(tr_)));
  items_.push_back(submenu(tr_.tr("menu-settings"), settings_items(tr_)));
  // Disabled until the refresh names the active effect's action.
  items_.push_back(item("special", tr_.tr("menu-call-plow"), false));
  items_.push_back(separator());
  items_.push_back(check("pause", tr_.tr("menu-pause")));
  if (inputs.supports_start_at_login) items_.push_back(check("autostart", tr_.tr("menu-start-at-login")));
  items_.push_back(separator());
  items_.push_back(item("hint", hint_text(inputs), false));
  items_.push_back(item(std::string(QUIT_ID), tr_.tr("menu-quit")));
  // The two update items stay outside items_ until refresh offers a version; find still reaches
  // them by id.
  update_install_ = item(std::string(UPDATE_INSTALL_ID), tr_.tr("update-install"));
  update_download_ = item(std::string(UPDATE_DOWNLOAD_ID), tr_.tr("update-download"));
  refresh_checks(items_, inputs);
}

// May run many times. Each call recomputes the automatic label, all check marks, the special item
// and the hint from inputs.
void TrayMenu::refresh(const MenuInputs& inputs) {
  if (MenuItem* automatic = find_mutable("effect:auto")) automatic->text = automatic_label(tr_, inputs.season);
  refresh_checks(items_, inputs);
  if (MenuItem* special = find_mutable("special")) {
    special->text = tr_.tr(special_text_key(inputs.active));
    special->enabled = true;
  }
  if (MenuItem* hint = find_mutable("hint")) hint->text = hint_text(inputs);
  // Without an offered version nothing more changes, and an update item that is already inserted
  // stays as it is.
  if (!inputs.update_version) return;
  const std::string_view chosen_id =
      inputs.install_folder_writable ? UPDATE_INSTALL_ID : UPDATE_DOWNLOAD_ID;
  MenuItem& chosen = chosen_id == UPDATE_INSTALL_ID ? update_install_ : update_download_;
  const std::string key = chosen_id == UPDATE_INSTALL_ID ? "update-install" : "update-download";
  chosen.text = tr_.tr(key, {{"version", *inputs.update_version}});
  // The first offered version inserts a copy of the chosen item before quit and records its id.
  // Later calls update the text of the shown copy when the chosen id matches the recorded one.
  if (!inserted_update_) {
    items_.insert(items_.end() - 1, chosen);
    inserted_update_ = std::string(chosen_id);
  } else if (MenuItem* shown = find_mutable(*inserted_update_); shown && *inserted_update_ == chosen_id) {
    shown->text = chosen.text;
  }
}

std::string TrayMenu::hint_text(const MenuInputs& inputs) const {
  // While changes cannot be saved the menu says so instead of showing choices as if kept.
  if (inputs.prefs_unsaved) return tr_.tr("menu-prefs-unsaved");
  // Otherwise the shortcut hint, with the key symbols spelled out for this platform.
  return replace_all(tr_.tr("menu-shortcut-hint"), SHORTCUT_SYMBOLS, SHORTCUT_TEXT);
}

// Searches the tree first and then falls back to the held-aside update items. Once an update item
// is inserted, the copy in the tree is the one returned.
const MenuItem* TrayMenu::find(std::string_view id) const {
  if (const MenuItem* found = find_in(items_, id)) return found;
  if (id == UPDATE_INSTALL_ID) return &update_install_;
  if (id == UPDATE_DOWNLOAD_ID) return &update_download_;
  return nullptr;
}

MenuItem* TrayMenu::find_mutable(std::string_view id) {
  if (MenuItem* found = find_in(items_, id)) return found;
  if (id == UPDATE_INSTALL_ID) return &update_install_;
  if (id == UPDATE_DOWNLOAD_ID) return &update_download_;
  return nullptr;
}

}  // namespace nivora::tray
