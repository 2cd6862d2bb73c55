# Sourced by the scripts that run the program on a virtual desktop of their own: the
# window manager, the compositor, a coloured background and two ordinary windows of
# another program. Their process ids go to the array `helpers`, for the caller to end.
start_desktop_scene() {
  helpers=()
  openbox --sm-disable >/dev/null 2>&1 &
  helpers+=($!)
  sleep 1
  xcompmgr >/dev/null 2>&1 &
  helpers+=($!)
  xsetroot -solid '#2f5d8a' 2>/dev/null || true
  xclock -geometry 320x200+160+260 >/dev/null 2>&1 &
  helpers+=($!)
  xeyes -geometry 420x260+640+220 >/dev/null 2>&1 &
  helpers+=($!)
  sleep 1
}
