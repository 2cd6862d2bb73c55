// Leveled, per-target logging shared by every module of the program.
//
// One line per record:  [2026-12-14T05:46:09Z INFO  nivora_app] message
// Continuation lines of a multi-line message are indented by four spaces.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::log {

enum class Level : std::uint8_t { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// Upper-case name padded to five characters ("INFO ", "WARN ", "ERROR").
std::string_view level_label(Level level);
std::optional<Level> parse_level(std::string_view text);  // case-insensitive, "off" included

// A list of `target_prefix=level` directives; a bare level applies to every target.
// The longest matching prefix decides; a target no directive matches is not logged.
class Filter {
public:
  struct Directive {
    std::string prefix;  // empty: every target
    Level level;
  };

  // Parses a NIVORA_LOG value. Directives that cannot be parsed are skipped and
  // reported through `rejected` so the caller can mention them once logging runs.
  static Filter parse(std::string_view spec, std::vector<std::string>* rejected = nullptr);
  // info and above for the program's targets, warnings for the GPU backend, nothing else.
  static Filter defaults();
  // NIVORA_LOG when set and non-empty, otherwise the defaults.
  static Filter from_environment(std::vector<std::string>* rejected = nullptr);

  bool enabled(std::string_view target, Level level) const;
  const std::vector<Directive>& directives() const { return directives_; }

private:
  std::vector<Directive> directives_;
};

enum class ColourChoice : std::uint8_t { automatic, always, never };
ColourChoice parse_colour_choice(std::string_view text);  // NIVORA_LOG_STYLE; unknown → automatic
ColourChoice colour_choice_from_environment();

// Formats one record. `unix_seconds` is the UTC time of the record.
std::string format_line(std::int64_t unix_seconds, Level level, std::string_view target,
                        std::string_view message, bool colour = false);
// RFC 3339 UTC to the second with a trailing "Z".
std::string format_utc(std::int64_t unix_seconds);

// Where records go. Owns the FILE* when it opened it.
class Destination {
public:
  static Destination standard_error(ColourChoice colour);
  enum class FileMode : std::uint8_t { truncate, append };
  // Creates the file, emptying it or (append) writing every record at its end, so that
  // two processes sharing it never write over each other; nullopt when it cannot be opened.
  static std::optional<Destination> file(const std::string& utf8_path, FileMode mode = FileMode::truncate);
  // Takes over a file the caller opened (with its own checks on what the path names).
  static Destination owned_file(std::FILE* stream);

  Destination(Destination&& other) noexcept;
  Destination& operator=(Destination&& other) noexcept;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();

  std::FILE* stream() const { return stream_; }
  bool colour() const { return colour_; }

private:
  Destination(std::FILE* stream, bool owned, bool colour);
  std::FILE* stream_ = nullptr;
  bool owned_ = false;
  bool colour_ = false;
};

// A console or a terminal; files, pipes and other devices (NUL, /dev/null) are not.
bool is_terminal(std::FILE* stream);
bool stderr_is_terminal();

// Installs the process-wide logger. Before (or without) it, records are dropped.
void install(Filter filter, Destination destination);
// Removes the process-wide logger (tests; the program keeps its logger until exit).
void uninstall();

bool enabled(std::string_view target, Level level);
void write(Level level, std::string_view target, std::string_view message);

// Captures records in memory instead of the destination, for tests that check log lines.
// While a capture lives every record passing the filter is kept as "LEVEL target: message".
class Capture {
public:
  explicit Capture(Filter filter = Filter::parse("trace"));
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;
};

// Replaces each "{}" in `pattern` with the next argument, streamed with operator<<.
// (GCC 12's library has no std::format.)
template <typename... Args>
std::string format(std::string_view pattern, const Args&... args) {
  std::ostringstream out;
  std::size_t pos = 0;
  [[maybe_unused]] auto put = [&](const auto& value) {
    std::size_t mark = pattern.find("{}", pos);
    if (mark == std::string_view::npos) return;
    out << pattern.substr(pos, mark - pos) << value;
    pos = mark + 2;
  };
  (put(args), ...);
  out << pattern.substr(pos);
  return out.str();
}

template <typename... Args>
void emit(Level level, std::string_view target, std::string_view pattern, const Args&... args) {
  if (!enabled(target, level)) return;
  write(level, target, format(pattern, args...));
}

// Conditions that persist (a service that stays missing, re-read every 30 s) would
// repeat the same line for hours. Under a repeat key, a record is written at its own
// level the first time and whenever its text differs from the last one; an unchanged
// repeat goes out at debug level.
bool is_new_under(std::string_view key, std::string_view message);
// The condition behind `key` ended: its next record counts as new again.
void forget_repeated(std::string_view key);

template <typename... Args>
void emit_unless_repeated(Level level, std::string_view key, std::string_view target, std::string_view pattern,
                          const Args&... args) {
  if (!enabled(target, level) && !enabled(target, Level::debug)) return;
  const std::string message = format(pattern, args...);
  const Level level_now = is_new_under(key, message) ? level : Level::debug;
  if (enabled(target, level_now)) write(level_now, target, message);
}

template <typename... Args>
void warn_unless_repeated(std::string_view key, std::string_view target, std::string_view pattern,
                          const Args&... args) {
  emit_unless_repeated(Level::warn, key, target, pattern, args...);
}

template <typename... Args>
void error(std::string_view target, std::string_view pattern, const Args&... args) {
  emit(Level::error, target, pattern, args...);
}
template <typename... Args>
void warn(std::string_view target, std::string_view pattern, const Args&... args) {
  emit(Level::warn, target, pattern, args...);
}
template <typename... Args>
void info(std::string_view target, std::string_view pattern, const Args&... args) {
  emit(Level::info, target, pattern, args...);
}
template <typename... Args>
void debug(std::string_view target, std::string_view pattern, const Args&... args) {
  emit(Level::debug, target, pattern, args...);
}
template <typename... Args>
void trace(std::string_view target, std::string_view pattern, const Args&... args) {
  emit(Level::trace, target, pattern, args...);
}

}  // namespace nivora::log
