#include "environment.h"
#include "nivora/update/http.h"

namespace nivora::update {
namespace {

std::optional<std::string> first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = environment_text(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

ProxySettings ProxySettings::from_environment() {
  return ProxySettings{first_set({"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}),
                       first_set({"NO_PROXY", "no_proxy"})};
}

}  // namespace nivora::update
