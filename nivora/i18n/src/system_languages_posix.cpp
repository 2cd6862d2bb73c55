#include <cstdlib>

#include "nivora/i18n/language.h"

namespace nivora {

std::vector<std::string> system_ui_languages() {
  return languages_from_environment([](const char* variable) { return std::getenv(variable); });
}

}  // namespace nivora
