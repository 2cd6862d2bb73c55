#include <gtest/gtest.h>

#include "nivora/update/base64.h"
#include "nivora/update/settings.h"
#include "test_support.h"

namespace nivora::update {
namespace {

using testing::ScopedEnvironment;

TEST(UpdateSettings, CompiledInKeyIsUsable) { EXPECT_TRUE(update_key().has_value()); }

TEST(UpdateSettings, KeyTextMustBeCanonicalBase64OfACurvePoint) {
  const std::string key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";  // RFC 8032 test 1
  EXPECT_TRUE(parse_update_key(key));
  EXPECT_TRUE(parse_update_key(" \n" + key + "\t "));
  EXPECT_FALSE(parse_update_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo"));   // no padding
  EXPECT_FALSE(parse_update_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURp="));  // unused bits set
  EXPECT_FALSE(parse_update_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcH"));      // 30 bytes
  EXPECT_FALSE(parse_update_key(encode_base64(Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));  // not on the curve
}

TEST(UpdateSettings, BaseAddressIsTrimmedAndLosesTrailingSlashes) {
  const std::string built_in = "https://updates.example";
  const struct {
    std::optional<std::string> environment;
    std::optional<std::string> chosen;
  } cases[] = {
      {std::nullopt, built_in},
      {" https://mirror.example///", "https://mirror.example"},
      {"\xc2\xa0https://mirror.example/x/\n", "https://mirror.example/x"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {" / / ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_base_url(c.environment, built_in), c.chosen) << c.environment.value_or("(unset)");
  EXPECT_EQ(choose_base_url(std::nullopt, " /"), std::nullopt);
}

TEST(UpdateSettings, BaseAddressComesFromTheEnvironmentOnEveryCall) {
  {
    const ScopedEnvironment url("NIVORA_UPDATE_URL", " http://127.0.0.1:8080/mirror///");
    EXPECT_EQ(update_base_url(), "http://127.0.0.1:8080/mirror");
  }
  // Set but empty, or only a slash: updates are off, with no fall-back to the built-in address.
  for (const char* off : {"/", ""}) {
    const ScopedEnvironment url("NIVORA_UPDATE_URL", off);
    EXPECT_EQ(update_base_url(), std::nullopt) << '"' << off << '"';
  }
  const ScopedEnvironment url("NIVORA_UPDATE_URL", std::nullopt);
  ASSERT_TRUE(update_base_url());
  EXPECT_TRUE(update_base_url()->starts_with("https://"));
}

}  // namespace
}  // namespace nivora::update
