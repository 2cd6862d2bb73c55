// The scan of other programs' windows: the EWMH stacking list turned into window
// outlines, front to back, with every question about every window sent at once and
// the answers read with checked replies (a window that closed in between is skipped).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/platform/x11/connection.h"

namespace nivora::platform::x11 {

// The front-most windows of a longer stacking list are scanned; the rest lie under
// them on any desktop a person uses (and only the front-most few dozen hide anything
// in a frame). A window on the screen costs nine requests the server must answer, and
// the scan runs up to every frame: a flood of windows then costs what this many do,
// and the frame rate stays that of an ordinary desktop. It also bounds the client
// list walked for docks.
inline constexpr std::size_t MAX_SCANNED_WINDOWS = 128;

// The front-most `count` entries of the root window's _NET_CLIENT_LIST_STACKING, bottom
// to top. A list no longer than that costs one reply; a longer one a second reply with
// just its end, so a list of any length never costs more than two short replies.
std::vector<std::uint32_t> front_of_stacking(const Connection& x, std::size_t count = MAX_SCANNED_WINDOWS);

// Front to back; `stacking` runs bottom to top, as _NET_CLIENT_LIST_STACKING does, and
// every entry of it is asked about (front_of_stacking bounds it).
std::vector<app::DesktopWindow> scan_windows(const Connection& x, std::span<const std::uint32_t> stacking,
                        std::optional<std::uint32_t> current_desktop);

// A dock among the clients, with what it reserves: its _NET_WM_STRUT_PARTIAL, or its
// _NET_WM_STRUT when it has no partial one.
struct DockStrut {
  std::uint32_t window = 0;
  std::vector<std::uint32_t> strut;
};

// The docks among the first MAX_SCANNED_WINDOWS `clients`. Asked in two rounds (every
// window type, then the docks' struts), each sent whole before its answers are read.
std::vector<DockStrut> dock_struts(const Connection& x, std::span<const std::uint32_t> clients);

}  // namespace nivora::platform::x11
