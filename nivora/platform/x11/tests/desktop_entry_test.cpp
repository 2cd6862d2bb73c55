#include "nivora/platform/x11/desktop_entry.h"

#include <gtest/gtest.h>

namespace nivora::platform::x11 {
namespace {

TEST(DesktopEntryExec, PathsWithCharactersTheLauncherTreatsSpeciallyComeBackUnchanged) {
  const char* paths[] = {
      "/usr/bin/nivora-app",
      "/opt/My \"App\"/a\\b/nivora",
      "/home/ana/100% snow/nivora",     // a lone % would be a field code
      "/home/ana/%f %u %%/nivora",
      "/tmp/$HOME `id`/nivora",
      "/tmp/two\nlines/nivora",          // a newline must not end the Exec line
      "/tmp/tab\there\rcr/nivora",
      "/tmp/trailing\\",
      "",
  };
  for (const char* path : paths) {
    const std::string value = exec_value_for(path);
    EXPECT_EQ(value.find('\n'), std::string::npos) << value;
    EXPECT_EQ(value.find('\r'), std::string::npos) << value;
    const Result<std::string> back = path_of_exec_value(value);
    ASSERT_TRUE(back.ok()) << value << ": " << back.error();
    EXPECT_EQ(back.value(), path) << value;
  }
}

TEST(DesktopEntryExec, ValuesItDoesNotWriteAreRefused) {
  const char* values[] = {
      "/usr/bin/nivora-app",           // unquoted
      "\"/usr/bin/nivora-app\" --x",   // more than one argument
      "\"/a/%f\"",                     // a field code
      "\"/a\\q\"",                     // an unknown string escape
      "\"/a/\"b\"",                    // a quote left bare
      "\"/a\\\\",                      // no closing quote
      "\"/a\\",                        // ends in a backslash
      "\"",
  };
  for (const char* value : values) EXPECT_FALSE(path_of_exec_value(value).ok()) << value;
}

}  // namespace
}  // namespace nivora::platform::x11
