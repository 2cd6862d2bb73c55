#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"
#include "nivora/app/start_sequence.h"
#include "windows_host.h"

namespace nivora::main {
namespace {

struct CommandLineCase {
  const char* name;
  const wchar_t* command_line;
  bool updated;
};

class UpdatedFlag : public testing::TestWithParam<CommandLineCase> {};

TEST_P(UpdatedFlag, IsOneWholeArgument) {
  const std::vector<std::string> args = split_command_line(GetParam().command_line);
  EXPECT_EQ(app::has_updated_flag(args), GetParam().updated);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UpdatedFlag,
    testing::Values(CommandLineCase{"plain", LR"("C:\Apps\Nivora App.exe" --updated)", true},
                    CommandLineCase{"quoted", LR"("C:\Apps\Nivora App.exe" "--updated")", true},
                    CommandLineCase{"among_others", LR"(nivora.exe "a b" --updated c)", true},
                    CommandLineCase{"only_the_program", LR"("C:\Apps\--updated")", false},
                    CommandLineCase{"longer", LR"(nivora.exe --updated-now)", false},
                    CommandLineCase{"other_case", LR"(nivora.exe --Updated)", false},
                    CommandLineCase{"inside_quotes_with_more", LR"(nivora.exe "--updated x")", false},
                    CommandLineCase{"empty", L"", false}),
    [](const testing::TestParamInfo<CommandLineCase>& param_info) { return std::string(param_info.param.name); });

TEST(SplitCommandLine, KeepsNonAsciiArguments) {
  const std::vector<std::string> args = split_command_line(L"nivora.exe \"caf\u00e9 \u00e0 la carte\"");
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0], "caf\xc3\xa9 \xc3\xa0 la carte");
}

// This test process takes the program's own mutex: the first attempt holds it,
// every later one (as a second copy would) finds it taken.
TEST(SingleInstance, OnlyTheFirstAttemptHoldsTheMutex) {
  WindowsProcessHost first;
  WindowsProcessHost second;
  EXPECT_TRUE(first.try_single_instance().ok());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Status taken = second.try_single_instance();
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.code(), ErrorCode::busy) << "held by another instance, not a lock that cannot be made";
  }
  HANDLE probe = OpenMutexW(SYNCHRONIZE, FALSE, SINGLE_INSTANCE_MUTEX);
  EXPECT_NE(probe, nullptr);
  if (probe) CloseHandle(probe);
}

}  // namespace
}  // namespace nivora::main
