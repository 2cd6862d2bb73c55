#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nivora/prefs/prefs_json.h"

namespace nivora {
namespace {

struct AcceptedCase {
  const char* name;
  const char* text;
  std::function<void(Preferences&)> expect;  // changes from the defaults
};

class AcceptedText : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedText, GivesTheRecord) {
  Preferences expected;
  if (GetParam().expect) GetParam().expect(expected);
  const Result<Preferences> parsed = parse_prefs_json(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, AcceptedText,
    ::testing::Values(
        AcceptedCase{"EmptyObject", "{}", nullptr},
        AcceptedCase{"WhiteSpaceAround", " \t\r\n{ }\r\n\t ", nullptr},
        AcceptedCase{"UnknownKeysIgnoredOthersUsed",
                     R"({"effect": "tide", "colour": [1, {"paused": 3, "x": [null]}], "paused": true})",
                     [](Preferences& p) {
                       p.effect = "tide";
                       p.paused = true;
                     }},
        AcceptedCase{"EffectNamingNoKindIsKept", R"({"effect": "winter"})",
                     [](Preferences& p) { p.effect = "winter"; }},
        AcceptedCase{"ZeroCornerRadiusIsSquareCorners", R"({"corner_radius": 0})",
                     [](Preferences& p) { p.corner_radius = 0.0; }},
        AcceptedCase{"NullCornerRadiusIsNone", R"({"corner_radius": null})", nullptr},
        AcceptedCase{"FractionalCornerRadius", R"({"corner_radius": 12.5})",
                     [](Preferences& p) { p.corner_radius = 12.5; }},
        AcceptedCase{"EveryKey",
                     R"({"effect":"mist","intensity":"high","paused":true,"corner_radius":null,)"
                     R"("corners":"xlarge","frost_band":"low","snow_amount":"high","snow_thickness":"low",)"
                     R"("snow_speed":"high","icicles":false,"auto_plow":false})",
                     [](Preferences& p) {
                       p.effect = "mist";
                       p.intensity = Level::high;
                       p.paused = true;
                       p.corners = Corners::xlarge;
                       p.frost_band = Level::low;
                       p.snow_amount = Level::high;
                       p.snow_thickness = Level::low;
                       p.snow_speed = Level::high;
                       p.icicles = false;
                       p.auto_plow = false;
                     }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct RejectedCase {
  const char* name;
  const char* text;
  const char* message_fragment;
};

class RejectedText : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedText, ExplainsTheFault) {
  const Result<Preferences> parsed = parse_prefs_json(GetParam().text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.code(), ErrorCode::invalid_input);
  EXPECT_NE(parsed.error().find(GetParam().message_fragment), std::string::npos) << parsed.error();
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, RejectedText,
    ::testing::Values(
        RejectedCase{"IntensityOutsideItsSet", R"({"paused": true, "intensity": "max"})", "\"max\""},
        RejectedCase{"ControlCharactersQuotedInTheMessage", R"({"intensity": "a\nb"})", R"("a\nb")"},
        RejectedCase{"CornersOutsideItsSet", R"({"corners": "Auto"})", "\"corners\""},
        RejectedCase{"DuplicateKey", R"({"paused": true, "paused": false})", "repetida \"paused\""},
        RejectedCase{"DuplicateUnknownKey", R"({"x": 1, "x": 1})", "repetida \"x\""},
        RejectedCase{"TrailingGarbage", "{} x", "end of input"},
        RejectedCase{"SecondObject", "{}{}", "end of input"},
        RejectedCase{"Empty", "", "unexpected end of input"},
        RejectedCase{"NotAnObject", "[]", "objeto"},
        RejectedCase{"BareNull", "null", "objeto"},
        RejectedCase{"BooleanAsText", R"({"paused": "yes"})", "\"paused\""},
        RejectedCase{"RadiusAsText", R"({"corner_radius": "10"})", "\"corner_radius\""},
        RejectedCase{"NullSwitch", R"({"icicles": null})", "\"icicles\""},
        RejectedCase{"EffectAsNumber", R"({"effect": 5})", "\"effect\""},
        RejectedCase{"LevelAsList", R"({"intensity": ["low"]})", "\"intensity\""},
        RejectedCase{"LevelAsObject", R"({"snow_speed": {}})", "\"snow_speed\""},
        RejectedCase{"RadiusBeyondDouble", R"({"corner_radius": 1e999})", "1e999"},
        RejectedCase{"Comment", "{} // note", "end of input"},
        RejectedCase{"UnclosedObject", R"({"paused": true)", "unexpected end of input"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PrefsText, DefaultsAreWrittenInTheFixedForm) {
  EXPECT_EQ(prefs_to_json(Preferences{}),
            "{\n"
            "  \"effect\": \"auto\",\n"
            "  \"intensity\": \"medium\",\n"
            "  \"paused\": false,\n"
            "  \"corner_radius\": null,\n"
            "  \"corners\": \"auto\",\n"
            "  \"frost_band\": \"medium\",\n"
            "  \"snow_amount\": \"medium\",\n"
            "  \"snow_thickness\": \"medium\",\n"
            "  \"snow_speed\": \"medium\",\n"
            "  \"icicles\": true,\n"
            "  \"auto_plow\": true\n"
            "}");
}

TEST(PrefsText, WrittenTextReadsBackAndIsStable) {
  Preferences prefs;
  prefs.effect = "neve \"nova\"\\\n日本";  // kept as read, so it must survive escaping
  prefs.intensity = Level::low;
  prefs.corner_radius = 0.0;
  prefs.corners = Corners::large;
  prefs.snow_speed = Level::high;
  prefs.auto_plow = false;

  const std::string text = prefs_to_json(prefs);
  EXPECT_NE(text.find("  \"corner_radius\": 0.0,\n"), std::string::npos) << text;
  const Result<Preferences> parsed = parse_prefs_json(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), prefs);
  EXPECT_EQ(prefs_to_json(parsed.value()), text);
}

}  // namespace
// The JSON library on its own stops at a NUL byte and would ignore what follows it.
TEST(PrefsText, NulByteAnywhereRejectsTheText) {
  using namespace std::string_literals;
  for (const std::string& text : {R"({"effect": "tide"})"s + '\0', R"({"effect": "tide"})"s + '\0' + "garbage",
                                  "{}\n\0\n"s, "\0{}"s, R"({"effect": "ti)"s + '\0' + R"(de"})"}) {
    const Result<Preferences> parsed = parse_prefs_json(text);
    ASSERT_FALSE(parsed.ok()) << ::testing::PrintToString(text);
    EXPECT_NE(parsed.error().find("NUL"), std::string::npos) << parsed.error();
  }
  // An escaped NUL is an ordinary character of a text.
  const Result<Preferences> escaped = parse_prefs_json(R"({"effect": "a\u0000b"})");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped.value().effect, "a\0b"s);
}

}  // namespace nivora
