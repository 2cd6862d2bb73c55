#include "x11/window_config_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace nivora::render::x11 {
namespace {

constexpr std::uint64_t LAYER_VISUAL = 0x40;
constexpr std::uint64_t OTHER_VISUAL = 0x21;

struct ChoiceCase {
  const char* name;
  std::vector<ConfigTraits> configs;
  std::optional<std::size_t> chosen;
};

class WindowConfigChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(WindowConfigChoice, KeepsTheLayersAlpha) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(choose_window_config(c.configs, LAYER_VISUAL), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, WindowConfigChoice,
    testing::Values(
        ChoiceCase{"the_layer_visual_before_an_earlier_one_of_another_visual",
                   {{OTHER_VISUAL, 8, 32}, {LAYER_VISUAL, 8, 32}}, 1},
        ChoiceCase{"another_visual_with_alpha_when_none_is_made_for_the_layers",
                   {{OTHER_VISUAL, 0, 24}, {OTHER_VISUAL, 8, 32}}, 1},
        ChoiceCase{"not_the_layer_visual_without_alpha",
                   {{LAYER_VISUAL, 0, 24}, {OTHER_VISUAL, 8, 32}}, 1},
        ChoiceCase{"not_deeper_colour_with_less_alpha", {{LAYER_VISUAL, 2, 32}}, std::nullopt},
        ChoiceCase{"none_without_alpha", {{OTHER_VISUAL, 0, 24}, {LAYER_VISUAL, 0, 24}}, std::nullopt},
        ChoiceCase{"none_from_no_configs", {}, std::nullopt}),
    [](const testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace nivora::render::x11
