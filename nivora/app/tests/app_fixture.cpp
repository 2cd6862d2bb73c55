#include "app_fixture.h"

#include <atomic>
#include <fstream>
#include <random>

namespace nivora::app::testing {

TemporaryFolder::TemporaryFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("nivora-app-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

AppTest::AppTest() {
  platform.monitor_list = {office_monitor()};
  prefs_file = folder.path() / "prefs.json";
}

AppTest::~AppTest() { app.reset(); }

MonitorInfo AppTest::office_monitor() {
  return with_taskbar(monitor_at("0x10001", 0, 0, 1920, 1080), {0, 1040, 1920, 40});
}

void AppTest::create() {
  AppSources sources;
  sources.prefs_file = prefs_file;
  sources.staging_folder = folder.path() / "updates";
  sources.ui_languages = {"pt-PT"};
  sources.season = [this] {
    ++season_reads;
    return season;
  };
  sources.stats_enabled = stats;
  sources.governor_enabled = governor;
  sources.process_cpu_time = [this, cpu = Duration{}, at_start = true]() mutable -> std::optional<Duration> {
    if (!at_start) {
      clock.advance(frame_work);
      cpu += frame_work;
    }
    at_start = !at_start;
    return cpu;
  };
  sources.seed_time_ns = 1'700'000'000'000'000'000;
  sources.updates = updates;
  sources.shell = std::make_unique<FakeShell>(shell_calls, &platform, tray_error);
  app = std::make_unique<AppState>(platform, clock, proxy, gpu, std::move(sources));
}

void AppTest::start() {
  create();
  app->resumed(loop);
}

void AppTest::run_frames(int frames) {
  for (int i = 0; i < frames; ++i) {
    if (loop.wake && *loop.wake > clock.now()) clock.advance(*loop.wake - clock.now());
    tick();
  }
}

}  // namespace nivora::app::testing
