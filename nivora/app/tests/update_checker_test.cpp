// The daily update check: when the housekeeping starts one, and what its thread posts.
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.h"

namespace nivora::app::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

class UpdateCheckTest : public AppTest {};

// Tracks the fake checker's start count through simulated time. The housekeeping tick at 30 s
// starts the first check, and a later tick starts another only when none is running and at least
// 24 h have passed since the last start.
TEST_F(UpdateCheckTest, AtMostOneCheckADayAndNeverTwoAtOnce) {
  start();
  tick_after(seconds(29));
  EXPECT_EQ(updates->started, 0) << "the first housekeeping comes after 30 s";
  tick_after(seconds(1));
  EXPECT_EQ(updates->started, 1);
  EXPECT_TRUE(app->update_check_running());

  // A day has passed, but the check that is still running blocks a second one.
  clock.advance(hours(25));
  tick();
  EXPECT_EQ(updates->started, 1) << "not while one runs";
  // Posting the result by hand ends the check, as its thread would.
  app->user_event(UpdateChecked{std::nullopt}, loop);
  EXPECT_FALSE(app->update_check_running());
  tick_after(seconds(30));
  EXPECT_EQ(updates->started, 2) << "the last one started more than a day ago";
  app->user_event(UpdateChecked{std::nullopt}, loop);
  clock.advance(hours(23));
  tick();
  EXPECT_EQ(updates->started, 2);
  // The second check started exactly 24 h ago, which is enough for the third.
  clock.advance(hours(1));
  tick();
  EXPECT_EQ(updates->started, 3);
}

TEST_F(UpdateCheckTest, NoCheckWithoutKeyOrAddressAndNoRetryBeforeADayWhenTheThreadFails) {
  updates->usable = false;
  start();
  tick_after(seconds(30));
  EXPECT_EQ(updates->started, 0);

  updates->usable = true;
  // The start is counted even though its thread fails to run, so the tick 30 s later must not
  // retry; only a full day lets the next attempt through.
  updates->thread_starts = false;
  tick_after(seconds(30));
  EXPECT_EQ(updates->started, 1);
  EXPECT_FALSE(app->update_check_running());
  tick_after(seconds(30));
  EXPECT_EQ(updates->started, 1);
  clock.advance(hours(24));
  tick();
  EXPECT_EQ(updates->started, 2);
}

TEST(BackgroundUpdateCheck, PostsTheStagedVersionOrNoneWithTheFailureLogged) {
  log::Capture capture(log::Filter::parse("trace"));
  struct Case {
    nivora::Result<std::optional<std::string>> result;
    std::optional<std::string> posted;
  };
  const Case cases[] = {
      {std::optional<std::string>("1.2.3"), "1.2.3"},
      {std::optional<std::string>(), std::nullopt},
      {nivora::Error{"HTTP 503"}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto proxy = std::make_shared<FakeProxy>();
    // The first callable always answers true; the second gives the thread this case's result.
    auto checker = make_background_update_checker([] { return true; }, [r = c.result] { return r; });
    ASSERT_TRUE(checker->start(proxy));
    // The wait ends as soon as the thread posts; the limit only has to outlast a thread
    // start on a loaded machine under wine.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms until the thread posts or 60 s pass.
    while (proxy->events().empty() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(proxy->events().size(), 1u);
    EXPECT_EQ(std::get<UpdateChecked>(proxy->events()[0]).version, c.posted);
  }
  // The third case's failure is logged at info level under the update target, with its message.
  EXPECT_TRUE(capture.contains("INFO nivora_app::update: atualizações: HTTP 503"));
}

}  // namespace
}  // namespace nivora::app::testing
