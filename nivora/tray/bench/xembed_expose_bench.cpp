// What showing the XEmbed icon costs the main thread at an Expose, at the sizes trays
// give it (24: a common panel; 1025: beyond the largest picture), with the server's own
// work waited for. Needs an X display (scripts/on-virtual-desktop.sh gives one).
#include <benchmark/benchmark.h>

#include "xembed/icon_window.h"

#include <X11/Xlib.h>

#include <optional>

namespace {

using namespace nivora;

void BM_ExposeIcon(benchmark::State& state) {
  auto connection = platform::x11::Connection::open();
  if (!connection.ok()) {
    state.SkipWithError(connection.error().c_str());
    return;
  }
  platform::x11::Connection& x = *connection.value();
  Display* d = x.display();
  const int size = static_cast<int>(state.range(0));
  {
    tray::xembed::IconPictures pictures(x);
    auto icon = tray::xembed::IconWindow::create(x, pictures, std::nullopt, "Nivora App");
    if (!icon.ok()) {
      state.SkipWithError(icon.error().c_str());
      return;
    }
    tray::xembed::IconWindow& window = *icon.value();
    // Shown on the screen as a tray shows it, without a window manager's frame.
    XSetWindowAttributes unmanaged{};
    unmanaged.override_redirect = True;
    XChangeWindowAttributes(d, window.id(), CWOverrideRedirect, &unmanaged);
    XResizeWindow(d, window.id(), size, size);
    XMapRaised(d, window.id());
    XSync(d, False);
    window.resized(size, size);
    for (auto _ : state) {
      window.paint();
      XSync(d, False);
    }
    state.counters["pictures drawn"] = pictures.drawn();
  }
  XSync(d, False);
}
BENCHMARK(BM_ExposeIcon)->Arg(24)->Arg(1025)->Unit(benchmark::kMillisecond);

}  // namespace
