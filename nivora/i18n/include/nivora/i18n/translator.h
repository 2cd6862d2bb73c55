// Menu and tooltip texts in the user's language, with English behind every missing key.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "nivora/i18n/catalogue.h"

namespace nivora {

// A value for a "{name}" placeholder.
struct Placeholder {
  std::string_view name;
  std::string_view text;
};

class Translator {
public:
  Translator(std::string code, Catalogue chosen, Catalogue english);

  // The code of the chosen catalogue.
  const std::string& code() const { return code_; }

  // The chosen catalogue's text for `key`, else the English one, else the key itself.
  // Each placeholder in turn replaces every "{name}" in it; unmatched placeholders stay.
  std::string tr(std::string_view key, std::initializer_list<Placeholder> placeholders = {}) const;

private:
  std::string code_;
  Catalogue chosen_;
  Catalogue english_;
};

// The translator for a code from `choose_language`; an unknown code gets English.
Translator load_catalogues(std::string_view code);

}  // namespace nivora
