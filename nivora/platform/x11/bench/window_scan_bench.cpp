// The desktop scan against a flood of windows: both root client lists name 65 536
// windows that all exist, the front-most 2048 of them mapped on the screen. In the same
// run on the same server: what a scan cost before (the whole stacking list read, then
// its front 1024 entries asked about; one round trip per client when looking for docks),
// what it costs now (the front MAX_SCANNED_WINDOWS entries read and asked about; the
// docks' questions sent at once), and how a scan's cost grows with the entries it
// looks at.
//
// It replaces the root window's client lists for as long as it runs: run it on a
// virtual desktop, e.g. scripts/on-virtual-desktop.sh build/rel/nivora/platform/x11/nivora-x11-scan-bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Before Xlib's headers, whose macros (Status) clash with the error model's names.
#include "nivora/platform/x11/connection.h"
#include "nivora/platform/x11/window_scan.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nivora::platform::x11 {
namespace {

constexpr int LISTED_WINDOWS = 65536;
constexpr int ON_SCREEN_WINDOWS = 2048;

// The windows and the root's lists, made once for every benchmark of the run.
class Flood {
public:
  static Flood* get() {
    static Flood flood;
    return flood.x_ ? &flood : nullptr;
  }
  const Connection& x() const { return *x_; }

private:
  Flood() {
    auto connection = Connection::open();
    if (!connection.ok()) return;
    x_ = std::move(connection).value();
    Display* d = x_->display();
    const int width = DisplayWidth(d, x_->screen());
    const int height = DisplayHeight(d, x_->screen());
    std::vector<unsigned long> list;
    list.reserve(LISTED_WINDOWS);
    for (int i = 0; i < LISTED_WINDOWS; ++i) {
      XSetWindowAttributes attributes{};
      attributes.override_redirect = True;
      const Window w = XCreateWindow(d, x_->root(), (i * 13) % std::max(width - 200, 1), (i * 7) % std::max(height - 120, 1), 200, 120, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
      if (i >= LISTED_WINDOWS - ON_SCREEN_WINDOWS) XMapWindow(d, w);
      list.push_back(w);
    }
    for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
      XChangeProperty(d, x_->root(), x_->atom(name), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    }
    XSync(d, False);
  }

  std::unique_ptr<Connection> x_;
};

// Before: the whole stacking list read at every scan, and its front 1024 entries scanned.
constexpr std::size_t SCANNED_BEFORE = 1024;

void BM_ScanBeforeWholeListFront1024(benchmark::State& state) {
  Flood* flood = Flood::get();
  if (flood == nullptr) return state.SkipWithError("no X server");
  const Connection& x = flood->x();
  std::size_t found = 0;
  for (auto _ : state) {
    const auto stacking = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    const std::size_t front = std::min(stacking.size(), SCANNED_BEFORE);
    found = scan_windows(x, std::span(stacking).last(front), std::nullopt).size();
  }
  state.counters["scans/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["windows"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanBeforeWholeListFront1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// Now: the front of the list read, as far as the scan looks.
void BM_ScanNow(benchmark::State& state) {
  Flood* flood = Flood::get();
  if (flood == nullptr) return state.SkipWithError("no X server");
  const Connection& x = flood->x();
  std::size_t found = 0;
  for (auto _ : state) found = scan_windows(x, front_of_stacking(x), std::nullopt).size();
  state.counters["scans/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["windows"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanNow)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a scan costs for the number of front-most entries it looks at (all on the screen).
void BM_ScanOfTheFront(benchmark::State& state) {
  Flood* flood = Flood::get();
  if (flood == nullptr) return state.SkipWithError("no X server");
  const Connection& x = flood->x();
  const auto count = static_cast<std::size_t>(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) found = scan_windows(x, front_of_stacking(x, count), std::nullopt).size();
  state.counters["scans/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["windows"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanOfTheFront)->RangeMultiplier(4)->Range(32, 2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Before: the monitor check asked each of the first 1024 listed clients for its type,
// one round trip each.
void BM_DocksOneRoundTripPerClient(benchmark::State& state) {
  Flood* flood = Flood::get();
  if (flood == nullptr) return state.SkipWithError("no X server");
  const Connection& x = flood->x();
  const Atom dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
  std::size_t docks = 0;
  for (auto _ : state) {
    auto clients = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW);
    if (clients.size() > SCANNED_BEFORE) clients.resize(SCANNED_BEFORE);
    docks = 0;
    for (const std::uint32_t client : clients) {
      for (const std::uint32_t type : x.cardinals(client, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
        if (type == dock) ++docks;
      }
    }
  }
  state.counters["docks"] = static_cast<double>(docks);
}
BENCHMARK(BM_DocksOneRoundTripPerClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// Now: every type asked at once, then the docks' struts.
void BM_DocksAskedAtOnce(benchmark::State& state) {
  Flood* flood = Flood::get();
  if (flood == nullptr) return state.SkipWithError("no X server");
  const Connection& x = flood->x();
  std::size_t docks = 0;
  for (auto _ : state) {
    docks = dock_struts(x, x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW)).size();
  }
  state.counters["docks"] = static_cast<double>(docks);
}
BENCHMARK(BM_DocksAskedAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nivora::platform::x11
