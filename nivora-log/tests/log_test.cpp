/*
 * Google Test cases for the logging library: date arithmetic and line layout, placeholder
 * substitution, filter parsing and prefix matching, a file written from several threads, diversion
 * of records when a file refuses writes, in-memory capture, repeat handling and terminal
 * detection. Tests that touch the process-wide logger install it or open a Capture and end with
 * uninstall or the capture's destructor, because every test shares that state.
 */
#include "nivora/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace nivora::log {
namespace {

TEST(LogFormat, UtcTimesAcrossCalendarEdges) {
  struct Case { std::int64_t seconds; const char* text; };
  // Cases cover the epoch, a century leap day, a year boundary crossed by one second, a negative
  // time and a non-leap century year.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},    // leap day of a century leap year
      {1798761599, "2026-12-31T23:59:59Z"},
      {1798761600, "2027-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},   // 2100 is not a leap year
  };
  for (const Case& c : cases) EXPECT_EQ(format_utc(c.seconds), c.text) << c.seconds;
}

TEST(LogFormat, LinePadsLevelAndIndentsContinuations) {
  // Shows the five-character label padding; the second case shows the four-space indent after a
  // newline.
  EXPECT_EQ(format_line(0, Level::info, "nivora_app", "Nivora App 0.1.0"),
            "[1970-01-01T00:00:00Z INFO  nivora_app] Nivora App 0.1.0\n");
  EXPECT_EQ(format_line(0, Level::error, "nivora_app::update", "a\nb"),
            "[1970-01-01T00:00:00Z ERROR nivora_app::update] a\n    b\n");
  EXPECT_EQ(format_line(0, Level::warn, "t", "x"), "[1970-01-01T00:00:00Z WARN  t] x\n");
}

TEST(LogFormat, ColourWrapsOnlyTheLevel) {
  const std::string line = format_line(0, Level::warn, "t", "x", true);
  // The colour sequences wrap only the label, and the reset comes before the separating space.
  EXPECT_EQ(line, "[1970-01-01T00:00:00Z \x1b[33mWARN \x1b[0m t] x\n");
}

TEST(LogFormat, PlaceholdersTakeArgumentsInOrder) {
  EXPECT_EQ(format("HTTP {}", 404), "HTTP 404");
  EXPECT_EQ(format("{} e {}", "a", 2.5), "a e 2.5");
  // With no "{}" left an argument is dropped, and a "{}" with no argument stays as written.
  EXPECT_EQ(format("sem marcadores", 1), "sem marcadores");
  EXPECT_EQ(format("{} {}", 1), "1 {}");
}

TEST(LogFilter, DefaultsAllowProgramInfoAndGpuWarnings) {
  const Filter f = Filter::defaults();
  struct Case { const char* target; Level level; bool on; };
  // "nivora_render" matches the "nivora" prefix; "hyper" matches no directive, so even error is
  // off.
  const Case cases[] = {
      {"nivora_app", Level::info, true},         {"nivora_app::update", Level::warn, true},
      {"nivora_app", Level::debug, false},       {"nivora_render", Level::info, true},
      {"gpu::gl", Level::warn, true},            {"gpu::gl", Level::info, false},
      {"hyper", Level::error, false},
  };
  for (const Case& c : cases) EXPECT_EQ(f.enabled(c.target, c.level), c.on) << c.target;
}

TEST(LogFilter, LongestPrefixWinsAndBadDirectivesAreReported) {
  std::vector<std::string> rejected;
  // "other" falls to the bare warn, "nivora_app::tray" to nivora_app=debug, and
  // nivora_app::update=off turns off even error; only "x=loud" has a bad level.
  const Filter f = Filter::parse(" warn, nivora_app=debug ,nivora_app::update=off, x=loud", &rejected);
  EXPECT_TRUE(f.enabled("other", Level::warn));
  EXPECT_FALSE(f.enabled("other", Level::info));
  EXPECT_TRUE(f.enabled("nivora_app::tray", Level::debug));
  EXPECT_FALSE(f.enabled("nivora_app::update", Level::error));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0], "x=loud");
}

TEST(LogFilter, ColourChoice) {
  EXPECT_EQ(parse_colour_choice("always"), ColourChoice::always);
  EXPECT_EQ(parse_colour_choice("NEVER"), ColourChoice::never);
  EXPECT_EQ(parse_colour_choice("auto"), ColourChoice::automatic);
  EXPECT_EQ(parse_colour_choice("nonsense"), ColourChoice::automatic);
}

TEST(LogDestination, FileIsTruncatedAndReceivesFilteredLinesFromManyThreads) {
  const auto path = std::filesystem::temp_directory_path() / "nivora-log-test.log";
  { std::ofstream(path) << "old contents\n"; }
  auto destination = Destination::file(path.string());
  ASSERT_TRUE(destination.has_value());
  // Four threads of 50 info records each should give 200 whole lines, and the debug records are
  // filtered out by the defaults.
  install(Filter::defaults(), std::move(*destination));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        info("nivora_app", "linha {} de {}", i, t);
        debug("nivora_app", "escondida");
      }
    });
  for (auto& th : threads) th.join();
  // Closes the file, since the destination owns it, before it is read back.
  uninstall();
  int count = 0;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      ++count;
      EXPECT_EQ(line.find("old contents"), std::string::npos);
      // Each line must be a complete record, showing records from different threads were not
      // interleaved.
      EXPECT_NE(line.find(" INFO  nivora_app] linha "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(count, 200);
  std::filesystem::remove(path);
}

TEST(LogDestination, MissingFolderGivesNoDestination) {
  // fopen fails for a folder that does not exist, so no destination is returned.
  EXPECT_FALSE(Destination::file("/nonexistent-folder-nivora/x/nivora.log").has_value());
}

#ifdef __GLIBC__
// A file that refuses writes while `full` is set, as a full disk does.
struct RefusingFile {
  bool full = false;
  std::string taken;
  // Returning -1 with errno set makes stdio report a failed write, as a full disk does.
  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto* file = static_cast<RefusingFile*>(cookie);
    if (file->full) {
      errno = ENOSPC;
      return -1;
    }
    file->taken.append(data, size);
    return static_cast<ssize_t>(size);
  }
};

TEST(LogDestination, AFileThatRefusesRecordsSendsThemToStandardErrorAndSaysHowManyItMissed) {
  RefusingFile disk;
  cookie_io_functions_t functions{};
  functions.write = &RefusingFile::write;
  // fopencookie is a glibc extension; owned_file makes the stream unbuffered and closes it on
  // uninstall.
  std::FILE* stream = fopencookie(&disk, "w", functions);
  ASSERT_NE(stream, nullptr);
  install(Filter::defaults(), Destination::owned_file(stream));
  info("nivora_app", "antes");
  disk.full = true;
  // Standard error is captured only while the file refuses, so the note and both refused records
  // must appear there.
  testing::internal::CaptureStderr();
  info("nivora_app", "perdida 1");
  info("nivora_app", "perdida 2");
  const std::string diverted = testing::internal::GetCapturedStderr();
  disk.full = false;
  info("nivora_app", "depois");
  uninstall();

  EXPECT_NE(diverted.find("recusa a escrita (No space left on device)"), std::string::npos) << diverted;
  EXPECT_NE(diverted.find("perdida 1"), std::string::npos);
  EXPECT_NE(diverted.find("perdida 2"), std::string::npos);
  // An unbuffered stream keeps a refused record from being written again later.
  EXPECT_EQ(disk.taken.find("perdida"), std::string::npos) << "a refused record must not be written twice";
  const std::size_t before = disk.taken.find("] antes");
  const std::size_t missed = disk.taken.find("2 registos não chegaram a este ficheiro (No space left on device)");
  const std::size_t after = disk.taken.find("] depois");
  ASSERT_NE(before, std::string::npos) << disk.taken;
  ASSERT_NE(missed, std::string::npos) << disk.taken;
  ASSERT_NE(after, std::string::npos) << disk.taken;
  EXPECT_LT(before, missed);
  EXPECT_LT(missed, after);
}
#endif

TEST(LogCapture, KeepsRecordsForAssertions) {
  // The default capture filter is trace, so every level is kept.
  Capture capture;
  warn("nivora_app::prefs", "preferências inválidas em {}: {}", "p.json", "x");
  EXPECT_TRUE(capture.contains("WARN nivora_app::prefs: preferências inválidas em p.json: x"));
}

TEST(LogRepeats, AnUnchangedWarningIsWrittenOnceAndTheRestGoToDebug) {
  struct Step {
    const char* key;
    const char* message;  // empty: the condition ended (forget the key)
    const char* logged;
  };
  const Step steps[] = {
      {"zone", "HRESULT 0x80040154", "WARN t: HRESULT 0x80040154"},
      {"zone", "HRESULT 0x80040154", "DEBUG t: HRESULT 0x80040154"},
      {"zone", "HRESULT 0x80040154", "DEBUG t: HRESULT 0x80040154"},
      {"other", "HRESULT 0x80040154", "WARN t: HRESULT 0x80040154"},  // keys are independent
      {"zone", "HRESULT 0x80070005", "WARN t: HRESULT 0x80070005"},   // a new text is news
      {"zone", "HRESULT 0x80040154", "WARN t: HRESULT 0x80040154"},   // and so is the old one again
      {"zone", "", nullptr},
      {"zone", "HRESULT 0x80040154", "WARN t: HRESULT 0x80040154"},   // the condition came back
  };
  // The capture's trace filter lets the debug-level repeats show up in the lines.
  Capture capture;
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    // A step with no expected line means the condition ended, so its key is forgotten.
    if (step.logged == nullptr) {
      forget_repeated(step.key);
      continue;
    }
    warn_unless_repeated(step.key, "t", "{}", step.message);
    expected.emplace_back(step.logged);
  }
  EXPECT_EQ(capture.lines(), expected);
}

TEST(LogRepeats, AtTheDefaultLevelsARepeatLeavesNoLine) {
  // The defaults put nivora_app at info, so debug-level repeats are filtered: 34 calls leave one
  // line.
  Capture capture(Filter::defaults());
  for (int i = 0; i < 34; ++i) warn_unless_repeated("zone", "nivora_app::clock", "fuso horário desconhecido");
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(LogDestination, OnlyAConsoleOrTerminalCountsAsATerminal) {
  const auto path = std::filesystem::temp_directory_path() / "nivora-terminal-test.txt";
#ifdef _WIN32
  const char* null_device = "NUL";
#else
  const char* null_device = "/dev/null";
#endif
  struct Case {
    std::string path;
    const char* what;
  };
  // No real terminal is tested because none is guaranteed while tests run.
  const Case cases[] = {{null_device, "the null device, a character device but no console"},
                        {path.string(), "a file"}};
  for (const Case& c : cases) {
    std::FILE* stream = std::fopen(c.path.c_str(), "w");
    ASSERT_NE(stream, nullptr) << c.path;
    EXPECT_FALSE(is_terminal(stream)) << c.what;
    std::fclose(stream);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace nivora::log
