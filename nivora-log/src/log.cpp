/*
 * Keeps one process-wide logger record behind a mutex. install and Capture set its filter and its
 * output, enabled and write consult it under the lock, and the repeat-key functions keep the last
 * text per key in it. A record that passes the filter is either kept as a short entry while a
 * Capture lives, or formatted with a UTC timestamp and written to standard error or a file. When a
 * file refuses writes, records are diverted to standard error, and once the file accepts again it
 * is told how many it missed.
 */
#include "nivora/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <cstring>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include "nivora/base/win32_text.h"
#else
#include <unistd.h>
#endif

namespace nivora::log {
namespace {

// The GPU backends log under targets starting with this prefix.
constexpr std::string_view kGpuTarget = "gpu";
// The logger's own notes about its file, written whatever the filter says.
constexpr std::string_view kLogTarget = "nivora_app::log";

// The cast to unsigned char keeps bytes above 127, such as UTF-8, from reaching std::tolower as
// negative values, which it does not accept.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Terminal colour sequence per level; off gets none, so format_line would add only the reset.
std::string_view level_colour(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[32m";
    case Level::debug: return "\x1b[34m";
    case Level::trace: return "\x1b[35m";
    case Level::off: break;
  }
  return "";
}

// State behind every entry point; each access takes `mutex`. install sets filter and destination,
// Capture sets capturing and captured.
struct Logger {
  std::mutex mutex;
  Filter filter;
  // Empty before install and after uninstall; with capturing false, enabled then returns false and
  // records are dropped before being formatted.
  std::optional<Destination> destination;
  // While set, write keeps entries in `captured` and never touches the destination.
  bool capturing = false;
  std::vector<std::string> captured;
  // The last text written under each repeat key.
  std::map<std::string, std::string, std::less<>> last_repeated;
  // Records the file refused (a full disk, a lost network share) since the last one
  // it took, and why the first of them was refused.
  std::uint64_t unwritten = 0;
  // Set only on the first refusal of a run, and cleared when the missed-records note reaches the
  // file.
  std::string unwritten_reason;
};

// True only when every byte went through fwrite, the flush succeeded and the error flag is clear;
// errno is reset first so reason_of_last_error sees only this write's cause.
bool put(std::FILE* stream, const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // An unbuffered stream may count a refused write as done; its error flag does not.
  if (std::fflush(stream) == 0 && written && !std::ferror(stream)) return true;
  // Clearing the flags lets the next put judge only its own write; a sticky error flag would make
  // a file that recovered look refused forever.
  std::clearerr(stream);
  return false;
}

// Falls back to a fixed text when the stream failed without setting errno; ENOSPC gives "No space
// left on device", as the test expects.
std::string reason_of_last_error() {
  return errno != 0 ? std::string(std::strerror(errno)) : std::string("escrita incompleta");
}

// A file destination that refuses a record: the record goes to standard error instead
// (where a desktop session keeps it), with one note when the refusals start, and the
// file gets a note of how many records it missed as soon as it takes one again.
void write_to_file(Logger& l, std::int64_t seconds, const std::string& line) {
  std::FILE* file = l.destination->stream();
  // The pending note is tried before the new record, and the counter resets only if it got
  // through, so the note always lands between the last record before the refusals and the first
  // one after.
  if (l.unwritten > 0) {
    const std::string missed = format_line(
        seconds, Level::warn, kLogTarget,
        std::to_string(l.unwritten) + " registos não chegaram a este ficheiro (" + l.unwritten_reason + ")");
    if (put(file, missed)) {
      l.unwritten = 0;
      l.unwritten_reason.clear();
    }
  }
  // A record is tried only when nothing is pending: if the note just failed, the record skips the
  // file, goes to standard error and adds to the count. Two refused records give a note of "2
  // registos".
  if (l.unwritten == 0 && put(file, line)) return;
  // Post-increment: only the first refusal of a run records the reason and sends one error line to
  // standard error; later refusals only count.
  if (l.unwritten++ == 0) {
    l.unwritten_reason = reason_of_last_error();
    put(stderr, format_line(seconds, Level::error, kLogTarget,
                            "o ficheiro de registo recusa a escrita (" + l.unwritten_reason +
                                "); os registos seguem para o erro padrão até voltar a aceitar"));
  }
  // Every refused record reaches standard error once, and the file never gets it later because
  // owned streams are unbuffered.
  put(stderr, line);
}

// Leaked on purpose: records may still arrive from static destructors at exit.
Logger& logger() {
  static Logger* instance = new Logger();
  return *instance;
}

}  // namespace

// Every label is five characters wide so the target column lines up.
std::string_view level_label(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN ";
    case Level::info: return "INFO ";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
    case Level::off: break;
  }
  return "OFF  ";
}

// Trimmed and lower-cased first, so " WARN " parses; "warning" is accepted as well.
std::optional<Level> parse_level(std::string_view text) {
  const std::string name = lower(trim(text));
  if (name == "off") return Level::off;
  if (name == "error") return Level::error;
  if (name == "warn" || name == "warning") return Level::warn;
  if (name == "info") return Level::info;
  if (name == "debug") return Level::debug;
  if (name == "trace") return Level::trace;
  return std::nullopt;
}

// Splits on commas into directives kept in order. Example: " warn, nivora_app=debug
// ,nivora_app::update=off, x=loud" gives {"", warn}, {"nivora_app", debug}, {"nivora_app::update",
// off} and reports "x=loud".
Filter Filter::parse(std::string_view spec, std::vector<std::string>* rejected) {
  Filter filter;
  while (!spec.empty()) {
    const std::size_t comma = spec.find(',');
    const std::string_view item = trim(spec.substr(0, comma));
    // After the last item spec becomes empty and the loop ends; empty items from ",," or a
    // trailing comma are skipped.
    spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is either a level for every target or a target at trace.
      if (auto level = parse_level(item)) {
        filter.directives_.push_back({"", *level});
      } else {
        filter.directives_.push_back({std::string(item), Level::trace});
      }
      continue;
    }
    // An empty target, as in "=debug", gives an empty prefix that matches every target, like a
    // bare level.
    const std::string_view target = trim(item.substr(0, eq));
    const auto level = parse_level(item.substr(eq + 1));
    if (!level) {
      if (rejected) rejected->emplace_back(item);
      continue;
    }
    filter.directives_.push_back({std::string(target), *level});
  }
  return filter;
}

// The prefix "nivora" also covers nivora_app and nivora_render; targets matching neither prefix
// are not logged.
Filter Filter::defaults() {
  Filter filter;
  filter.directives_.push_back({"nivora", Level::info});
  filter.directives_.push_back({std::string(kGpuTarget), Level::warn});
  return filter;
}

Filter Filter::from_environment(std::vector<std::string>* rejected) {
  const std::string spec = env("NIVORA_LOG");
  // Whitespace-only counts as unset. A non-blank spec whose items are all rejected gives a filter
  // with no directives, which enables nothing.
  if (trim(spec).empty()) return defaults();
  return parse(spec, rejected);
}

// Matching is on raw leading characters, not on "::" segments. Example with the directives above:
// "nivora_app::update" matches "" (0), "nivora_app" (10) and "nivora_app::update" (18); the
// longest wins with level off, so even error is refused.
bool Filter::enabled(std::string_view target, Level level) const {
  if (level == Level::off) return false;
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    // substr clamps to the target's length, so a prefix longer than the target never compares
    // equal.
    if (target.substr(0, d.prefix.size()) != d.prefix) continue;
    // Later directives win among equally long prefixes, so "a=info,a=debug" means debug.
    if (!best || d.prefix.size() >= best->prefix.size()) best = &d;
  }
  // No matching directive means disabled. Levels compare numerically, so a warn directive passes
  // error (1) and warn (2) but not info (3).
  return best && level <= best->level;
}

// Anything other than always or never, including "auto" and an empty value, gives automatic.
ColourChoice parse_colour_choice(std::string_view text) {
  const std::string value = lower(trim(text));
  if (value == "always") return ColourChoice::always;
  if (value == "never") return ColourChoice::never;
  return ColourChoice::automatic;
}

ColourChoice colour_choice_from_environment() { return parse_colour_choice(env("NIVORA_LOG_STYLE")); }

std::string format_utc(std::int64_t unix_seconds) {
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm), so the
  // result does not depend on the C library's gmtime variants.
  std::int64_t days = unix_seconds / 86400;
  // C++ division truncates toward zero, so negative times are moved back a day. Example: -1 gives
  // days 0 and secs -1, then secs 86399 and days -1, which prints 23:59:59 on the day before the
  // epoch.
  std::int64_t secs = unix_seconds % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // z counts days in a calendar whose years begin in March, so a leap day falls at the end of a
  // year; 146097 is the number of days in 400 Gregorian years, and the era division floors for
  // negative z.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Year within the era, 0 to 399, correcting for the 4-, 100- and 400-year leap rules.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0; months 10 and 11 are January and February, which belong to
  // the next civil year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return buffer;
}

std::string format_line(std::int64_t unix_seconds, Level level, std::string_view target,
                        std::string_view message, bool colour) {
  std::string line;
  // The reserve covers the bracket, the 20-character timestamp and the padded label; colour
  // sequences may add more.
  line.reserve(40 + target.size() + message.size());
  line += '[';
  line += format_utc(unix_seconds);
  line += ' ';
  if (colour) line += level_colour(level);
  line += level_label(level);
  if (colour) line += "\x1b[0m";
  line += ' ';
  line += target;
  line += "] ";
  // Each newline in the message is followed by four spaces: "a\nb" becomes "a\n    b\n", and a
  // message ending in a newline leaves an indented blank line.
  for (char c : message) {
    line += c;
    if (c == '\n') line += "    ";
  }
  line += '\n';
  return line;
}

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  // The runtime's _isatty says yes to every character device, NUL included, and a
  // program started with "2>NUL" would lose its log; only a console is a terminal.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != FALSE;
#else
  // isatty is true only for terminal devices, so /dev/null and regular files give false.
  return isatty(fileno(stream)) != 0;
#endif
}

bool stderr_is_terminal() { return is_terminal(stderr); }

Destination::Destination(std::FILE* stream, bool owned, bool colour)
    : stream_(stream), owned_(owned), colour_(colour) {
  // Each record is flushed anyway; without a buffer a refused record is not kept back
  // and written again, out of order, by the next flush.
  if (owned_ && stream_) std::setvbuf(stream_, nullptr, _IONBF, 0);
}

// The source keeps a null, non-owning stream, so its destructor closes nothing.
Destination::Destination(Destination&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(std::exchange(other.owned_, false)),
      colour_(other.colour_) {}

Destination& Destination::operator=(Destination&& other) noexcept {
  if (this != &other) {
    // The current owned stream is closed before another is taken, so install replacing a file
    // closes the old one.
    if (owned_ && stream_) std::fclose(stream_);
    stream_ = std::exchange(other.stream_, nullptr);
    owned_ = std::exchange(other.owned_, false);
    colour_ = other.colour_;
  }
  return *this;
}

Destination::~Destination() {
  if (owned_ && stream_) std::fclose(stream_);
}

Destination Destination::standard_error(ColourChoice colour) {
  const bool use_colour =
      colour == ColourChoice::always || (colour == ColourChoice::automatic && stderr_is_terminal());
  // standard_error is never owned, so it is never closed here.
  return Destination(stderr, false, use_colour);
}

std::optional<Destination> Destination::file(const std::string& utf8_path, FileMode mode) {
#ifdef _WIN32
  const std::wstring wide = nivora::win32::widen(utf8_path);
  // Binary mode keeps "\n" from being translated on Windows; "ab" puts every write at the end of
  // the file.
  std::FILE* stream = _wfopen(wide.c_str(), mode == FileMode::append ? L"ab" : L"wb");
#else
  std::FILE* stream = std::fopen(utf8_path.c_str(), mode == FileMode::append ? "ab" : "wb");
#endif
  if (!stream) return std::nullopt;
  // File destinations never use colour.
  return Destination(stream, true, false);
}

Destination Destination::owned_file(std::FILE* stream) { return Destination(stream, true, false); }

// Repeat keys and the missed-record count are reset so a new destination does not inherit notes
// meant for the previous file.
void install(Filter filter, Destination destination) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.filter = std::move(filter);
  l.destination = std::move(destination);
  l.last_repeated.clear();
  l.unwritten = 0;
  l.unwritten_reason.clear();
}

void uninstall() {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.destination.reset();
  // An empty filter enables nothing, so enabled returns false again.
  l.filter = Filter();
}

bool enabled(std::string_view target, Level level) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  // Lets callers skip formatting when nothing would be written.
  return (l.destination || l.capturing) && l.filter.enabled(target, level);
}

void write(Level level, std::string_view target, std::string_view message) {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  // Checked again under the lock because write can be called directly and the filter may change
  // between enabled and write.
  if (!l.filter.enabled(target, level)) return;
  if (l.capturing) {
    std::string entry(level_label(level));
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    entry += ' ';
    entry += target;
    entry += ": ";
    entry += message;
    l.captured.push_back(std::move(entry));
    return;
  }
  if (!l.destination || !l.destination->stream()) return;
  const std::string line = format_line(seconds, level, target, message, l.destination->colour());
  if (l.destination->stream() == stderr) {
    put(stderr, line);  // nowhere left to report a failing standard error
    return;
  }
  write_to_file(l, seconds, line);
}

// The first text under a key is new, a text equal to the stored one is not, and a different text
// replaces it. So A, A, B, A gives new, repeat, new, new.
bool is_new_under(std::string_view key, std::string_view message) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  const auto found = l.last_repeated.find(key);
  if (found == l.last_repeated.end()) {
    l.last_repeated.emplace(std::string(key), std::string(message));
    return true;
  }
  if (found->second == message) return false;
  found->second = std::string(message);
  return true;
}

void forget_repeated(std::string_view key) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  if (const auto found = l.last_repeated.find(key); found != l.last_repeated.end()) l.last_repeated.erase(found);
}

// All Captures share the one logger, so the latest one sets the filter and destroying any of them
// ends capturing; an installed destination stays but gets nothing meanwhile.
Capture::Capture(Filter filter) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.capturing = true;
  l.captured.clear();
  l.last_repeated.clear();
  l.filter = std::move(filter);
}

Capture::~Capture() {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.capturing = false;
  l.captured.clear();
  // Without a destination the filter is emptied, so enabled is false as before the capture; with
  // one, the capture's filter stays.
  if (!l.destination) l.filter = Filter();
}

std::vector<std::string> Capture::lines() const {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  // Returns a copy, so callers read it without holding the lock.
  return l.captured;
}

bool Capture::contains(std::string_view fragment) const {
  for (const std::string& line : lines())
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace nivora::log
