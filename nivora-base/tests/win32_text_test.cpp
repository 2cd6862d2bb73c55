#include "nivora/base/win32_text.h"

#include <gtest/gtest.h>

namespace nivora::win32 {
namespace {

TEST(Win32Text, UnicodeSurvivesTheRoundTrip) {
  const std::string texts[] = {"", "Schnee & Eis", "雪と霜", "Ñ🙂"};
  for (const std::string& text : texts) EXPECT_EQ(narrow(widen(text)), text);
}

TEST(Win32Text, SystemMessageNamesTheCode) {
  EXPECT_NE(system_message(5).find("(os error 5)"), std::string::npos);
}

}  // namespace
}  // namespace nivora::win32
