// The catalogue texts compiled into the program (the source is generated at build time).
#pragma once

#include <array>
#include <string_view>

#include "nivora/i18n/catalogue.h"

namespace nivora {

struct EmbeddedCatalogue {
  std::string_view code;
  std::string_view text;  // UTF-8, CR LF line ends
};

extern const std::array<EmbeddedCatalogue, CATALOGUE_COUNT> EMBEDDED_CATALOGUES;

}  // namespace nivora
