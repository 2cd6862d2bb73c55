/*
 * Reads the desktop's windows from the X server over xcb. front_of_stacking fetches the front part
 * of the window manager's _NET_CLIENT_LIST_STACKING. scan_windows turns such a list into other
 * programs' windows that are shown and on screen, each with its outline. dock_struts reads the
 * struts of dock windows. In each pass every request is sent before the first reply is read, so a
 * list costs one round trip per pass. A failed request, as when a window closed in between, gives
 * no reply and that window is skipped. Property bytes go through the property_decode helpers, and
 * bad properties are noted on the Connection under their name.
 */
#include "nivora/platform/x11/window_scan.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "nivora/platform/x11/property_decode.h"

namespace nivora::platform::x11 {
namespace {

// xcb replies and errors are malloc'ed.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A reply, or nothing when the request failed (the window closed in between).
template <typename T, typename Cookie, typename Fetch>
Reply<T> checked_reply(xcb_connection_t* c, Cookie cookie, Fetch fetch) {
  // The error is freed at once, since only whether a reply came matters; free(nullptr) does
  // nothing.
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(fetch(c, cookie, &error));
  std::free(error);
  return reply;
}

// Indices into a Candidate's cookies and into the wanted, NAMES and values arrays. Adding a
// property needs an entry in each of them.
enum Property : std::size_t { pid, type, state, desktop, frame, shadow, property_count };

// A window that passed the first round, with its client rectangle in root coordinates and the
// cookies of its property requests.
struct Candidate {
  xcb_window_t window = 0;
  app::RectF64 client;
  std::array<xcb_get_property_cookie_t, property_count> cookies{};
};

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A list that changes between two reads is read again from where its end is now, a
// few times at most; a list changing faster than that gives the last part read.
constexpr int MAX_STACKING_READS = 3;
// The states and types of one window, the struts of one dock: far fewer items.
constexpr std::uint32_t MAX_PROPERTY_ITEMS = 64;

// Format-32 items of a property reply; nothing when the window is gone or the property
// is not a list of `wanted_type` (noted once under `name`).
std::optional<std::vector<std::uint32_t>> items_of(const Connection& x, const char* name,
                                                   const xcb_get_property_reply_t* reply, std::uint32_t wanted_type) {
  // A null reply means the window is gone, and nothing is noted. A missing property, with type 0,
  // gives an empty list.
  if (reply == nullptr) return std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
  const RawProperty raw{reply->type, reply->format,
                        {data, static_cast<std::size_t>(xcb_get_property_value_length(reply))}};
  auto decoded = decode_format32(raw, wanted_type);
  if (!decoded.ok()) {
    x.note(name, decoded.failure());
    return std::nullopt;
  }
  return std::move(decoded).value();
}

}  // namespace

// The list runs bottom to top, so its front is its end. The first read asks for `count` items; if
// bytes remain, the offset moves so the next read ends at the list's end. For example, with count
// 100 and 250 items: 100 are read with 150 after, the offset becomes 0+100+150-100 = 150, and
// items 150 to 249 come back with none after.
std::vector<std::uint32_t> front_of_stacking(const Connection& x, std::size_t count) {
  constexpr const char* NAME = "_NET_CLIENT_LIST_STACKING";
  xcb_connection_t* c = x.xcb();
  const auto root = static_cast<xcb_window_t>(x.root());
  const auto property = static_cast<xcb_atom_t>(x.atom(NAME));
  const auto length = static_cast<std::uint32_t>(count);
  std::vector<std::uint32_t> items;
  // GetProperty counts its offset and length in 4-byte units, which here are the items.
  std::uint32_t offset = 0;  // in items, as the request counts
  for (int read = 0; read < MAX_STACKING_READS; ++read) {
    const auto reply = checked_reply<xcb_get_property_reply_t>(
        c, xcb_get_property(c, 0, root, property, XCB_ATOM_WINDOW, offset, length), xcb_get_property_reply);
    // An offset past a list that has since shrunk makes the request fail, so reading starts again
    // from 0.
    if (!reply && offset > 0) {
      offset = 0;  // the list shrank below the part asked for
      continue;
    }
    auto part = items_of(x, NAME, reply.get(), XCB_ATOM_WINDOW);
    // A reply that is not a window list gives an empty result.
    if (!part) return {};
    items = std::move(*part);
    // bytes_after counts bytes, so dividing by 4 gives items.
    const std::uint32_t after = reply->bytes_after / 4;
    if (after == 0) return items;
    // Noted only on the first read, so a list that keeps growing is noted once.
    if (offset == 0) {
      x.note(NAME, nivora::fail("mais de " + std::to_string(count) + " janelas; só as da frente contam"));
    }
    offset += static_cast<std::uint32_t>(items.size()) + after - length;
  }
  return items;
}

// stacking runs bottom to top. The result is front to back, because candidates are gathered from
// the end of stacking and kept in that order.
std::vector<app::DesktopWindow> scan_windows(const Connection& x, std::span<const std::uint32_t> stacking,
                        std::optional<std::uint32_t> current_desktop) {
  xcb_connection_t* c = x.xcb();
  const auto root = static_cast<xcb_window_t>(x.root());
  const double root_w = DisplayWidth(x.display(), x.screen());
  const double root_h = DisplayHeight(x.display(), x.screen());
  std::vector<app::DesktopWindow> windows;

  // First round, front to back: is it shown, and where. All requests go out before
  // the first answer is read, so the whole list costs one round trip.
  struct Placement {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
  };
  std::vector<Placement> placements;
  placements.reserve(stacking.size());
  // Sent front first, so placements[i] belongs to stacking[size - 1 - i], as used when the
  // candidate is made.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    placements.push_back({xcb_get_window_attributes(c, *it), xcb_get_geometry(c, *it),
                          xcb_translate_coordinates(c, *it, root, 0, 0)});
  }
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    // All three replies are read before any check, so that no cookie is left uncollected.
    const auto attributes = checked_reply<xcb_get_window_attributes_reply_t>(
        c, placements[i].attributes, xcb_get_window_attributes_reply);
    const auto geometry = checked_reply<xcb_get_geometry_reply_t>(c, placements[i].geometry, xcb_get_geometry_reply);
    const auto position =
        checked_reply<xcb_translate_coordinates_reply_t>(c, placements[i].position, xcb_translate_coordinates_reply);
    // Only viewable windows: mapped, with every ancestor mapped.
    if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const app::RectF64 client{static_cast<double>(position->dst_x), static_cast<double>(position->dst_y),
                              static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    // Off the screen even with the widest frame: nothing more to ask.
    const double margin = MAX_FRAME_EXTENT;
    // Dropped when even a frame of MAX_FRAME_EXTENT on every side could not bring any part of the
    // window onto the root.
    if (client.x + client.w + margin <= 0.0 || client.y + client.h + margin <= 0.0 || client.x - margin >= root_w ||
        client.y - margin >= root_h) {
      continue;
    }
    candidates.push_back({stacking[stacking.size() - 1 - i], client, {}});
  }

  // Second round: the properties of the windows still in, again all sent at once.
  const std::array<std::pair<Atom, Atom>, property_count> wanted = {{
      {x.atom("_NET_WM_PID"), XA_CARDINAL},
      {x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM},
      {x.atom("_NET_WM_STATE"), XA_ATOM},
      {x.atom("_NET_WM_DESKTOP"), XA_CARDINAL},
      {x.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL},
      {x.atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL},
  }};
  for (Candidate& candidate : candidates) {
    for (std::size_t p = 0; p < property_count; ++p) {
      // Each property is read up to MAX_PROPERTY_ITEMS items, with the type named in wanted.
      candidate.cookies[p] = xcb_get_property(c, 0, candidate.window, static_cast<xcb_atom_t>(wanted[p].first),
                                              static_cast<xcb_atom_t>(wanted[p].second), 0, MAX_PROPERTY_ITEMS);
    }
  }
  // Windows that give this process's pid are left out.
  const auto own_pid = static_cast<std::uint32_t>(getpid());
  const auto dock = static_cast<std::uint32_t>(x.atom("_NET_WM_WINDOW_TYPE_DOCK"));
  const auto desktop_type = static_cast<std::uint32_t>(x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"));
  const auto hidden = static_cast<std::uint32_t>(x.atom("_NET_WM_STATE_HIDDEN"));
  const auto fullscreen = static_cast<std::uint32_t>(x.atom("_NET_WM_STATE_FULLSCREEN"));
  static constexpr std::array<const char*, property_count> NAMES = {
      "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS",
      "_GTK_FRAME_EXTENTS"};
  for (const Candidate& candidate : candidates) {
    std::array<std::vector<std::uint32_t>, property_count> values;
    bool vanished = false;
    for (std::size_t p = 0; p < property_count; ++p) {
      const auto reply = checked_reply<xcb_get_property_reply_t>(c, candidate.cookies[p], xcb_get_property_reply);
      if (!reply) {
        vanished = true;  // keep reading: every reply must be collected
        continue;
      }
      const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
      const RawProperty raw{reply->type, reply->format,
                            {data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))}};
      auto decoded = decode_format32(raw, static_cast<std::uint32_t>(wanted[p].second));
      if (decoded.ok()) {
        values[p] = std::move(decoded).value();
      } else {
        x.note(NAMES[p], decoded.failure());
      }
    }
    if (vanished) continue;
    // Only the first item of _NET_WM_PID is compared.
    if (!values[pid].empty() && values[pid].front() == own_pid) continue;
    // Docks and desktop windows are left out.
    if (contains(values[type], dock) || contains(values[type], desktop_type)) continue;
    if (contains(values[state], hidden)) continue;
    // Without _NET_WM_DESKTOP the desktop is unknown, and the window counts as shown.
    const std::optional<std::uint32_t> on_desktop =
        values[desktop].empty() ? std::nullopt : std::optional(values[desktop].front());
    if (!shows_on_desktop(on_desktop, current_desktop)) continue;
    // _NET_FRAME_EXTENTS widens the outline and _GTK_FRAME_EXTENTS narrows it. A list that
    // frame_extents rejects is ignored.
    const auto outline =
        window_outline(candidate.client, frame_extents(values[frame]), frame_extents(values[shadow]), root_w, root_h);
    if (!outline) continue;
    // The window is marked fullscreen when its state list holds _NET_WM_STATE_FULLSCREEN.
    windows.push_back(
        {outline->x, outline->y, outline->w, outline->h, candidate.window, contains(values[state], fullscreen)});
  }
  return windows;
}

// Two batched passes. The first reads the types of the clients to find the docks; the second reads
// both strut properties of each dock, so the whole strut costs no extra round trip. The partial
// strut is preferred, and a dock with neither strut gets an empty list.
std::vector<DockStrut> dock_struts(const Connection& x, std::span<const std::uint32_t> clients) {
  xcb_connection_t* c = x.xcb();
  // Only the first MAX_SCANNED_WINDOWS clients are read.
  if (clients.size() > MAX_SCANNED_WINDOWS) clients = clients.first(MAX_SCANNED_WINDOWS);
  const auto type = static_cast<xcb_atom_t>(x.atom("_NET_WM_WINDOW_TYPE"));
  const auto dock = static_cast<std::uint32_t>(x.atom("_NET_WM_WINDOW_TYPE_DOCK"));
  std::vector<xcb_get_property_cookie_t> types;
  types.reserve(clients.size());
  for (const std::uint32_t client : clients) {
    types.push_back(xcb_get_property(c, 0, client, type, XCB_ATOM_ATOM, 0, MAX_PROPERTY_ITEMS));
  }
  std::vector<std::uint32_t> docks;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const auto reply = checked_reply<xcb_get_property_reply_t>(c, types[i], xcb_get_property_reply);
    const auto kinds = items_of(x, "_NET_WM_WINDOW_TYPE", reply.get(), XCB_ATOM_ATOM);
    if (kinds && contains(*kinds, dock)) docks.push_back(clients[i]);
  }

  const auto partial = static_cast<xcb_atom_t>(x.atom("_NET_WM_STRUT_PARTIAL"));
  const auto whole = static_cast<xcb_atom_t>(x.atom("_NET_WM_STRUT"));
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> struts;
  struts.reserve(docks.size());
  for (const std::uint32_t window : docks) {
    struts.emplace_back(xcb_get_property(c, 0, window, partial, XCB_ATOM_CARDINAL, 0, MAX_PROPERTY_ITEMS),
                        xcb_get_property(c, 0, window, whole, XCB_ATOM_CARDINAL, 0, MAX_PROPERTY_ITEMS));
  }
  std::vector<DockStrut> result;
  for (std::size_t i = 0; i < docks.size(); ++i) {
    const auto partial_reply = checked_reply<xcb_get_property_reply_t>(c, struts[i].first, xcb_get_property_reply);
    const auto whole_reply = checked_reply<xcb_get_property_reply_t>(c, struts[i].second, xcb_get_property_reply);
    auto strut = items_of(x, "_NET_WM_STRUT_PARTIAL", partial_reply.get(), XCB_ATOM_CARDINAL);
    // A partial strut that is missing, unreadable or empty falls back to the whole strut.
    if (!strut || strut->empty()) strut = items_of(x, "_NET_WM_STRUT", whole_reply.get(), XCB_ATOM_CARDINAL);
    result.push_back({docks[i], strut.value_or(std::vector<std::uint32_t>{})});
  }
  return result;
}

}  // namespace nivora::platform::x11
