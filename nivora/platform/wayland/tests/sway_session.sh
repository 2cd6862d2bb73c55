# A headless sway for one test or run, sourced by the Wayland test and scripts/run.sh.
# sway refuses to run as root, so as root the compositor, its clients and the program
# run as an unprivileged user made for it (NIVORA_SWAY_USER, default nivora-wayland);
# otherwise as the caller. Each session has its own XDG_RUNTIME_DIR and HOME under the
# run folder, and draws with wlroots' software renderer on a virtual output.
#
#   sway_session_check          exits 77 (a skip) when sway or its tools are missing
#   sway_session_start DIR W H  starts sway; DIR holds its runtime folder, home and log
#   sway_user CMD...            runs CMD as the session's user, in its environment
#   sway_spawn CMD...           starts CMD so in the background; sway_spawned is its pid
#   sway_own_pid                the command's own pid (as root runuser's child: runuser
#                               answers a signal with its own status, not the command's)
#   sway_msg ARGS...            swaymsg against the session
#   sway_session_stop           ends sway and every client it started

SWAY_SESSION_USER=${NIVORA_SWAY_USER:-nivora-wayland}
# sway answers its socket within a second on an idle machine; a loaded CI gets more.
SWAY_START_SECONDS=20

sway_session_check() {
  local tool
  for tool in sway swaymsg grim foot; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "sway session: $tool is not installed; skipped (scripts/install-deps.sh installs it)" >&2
      exit 77
    fi
  done
}

sway_session_start() {
  local dir=$1 width=$2 height=$3
  sway_dir=$(realpath -m "$dir")
  mkdir -p "$sway_dir"
  sway_runtime=$sway_dir/runtime
  sway_home=$sway_dir/home
  rm -rf "$sway_runtime" "$sway_home"
  mkdir -p "$sway_runtime" "$sway_home"
  chmod 700 "$sway_runtime"
  if [[ $(id -u) == 0 ]]; then
    if ! id "$SWAY_SESSION_USER" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$SWAY_SESSION_USER"
    fi
    chown -R "$SWAY_SESSION_USER:" "$sway_dir"
    sway_run_as=(runuser -u "$SWAY_SESSION_USER" --)
  else
    sway_run_as=()
  fi
  cat > "$sway_dir/sway.conf" <<CONF
output HEADLESS-1 resolution ${width}x${height} position 0 0 bg #2e4057 solid_color
xwayland disable
focus_follows_mouse no
default_border pixel 2
# Test windows float where the tests put them.
for_window [app_id="^nivora-probe"] floating enable
CONF
  chmod 644 "$sway_dir/sway.conf"
  sway_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$sway_home" XDG_RUNTIME_DIR="$sway_runtime"
            XDG_CONFIG_HOME="$sway_home/.config" XDG_DATA_HOME="$sway_home/.local/share" LANG=C.UTF-8
            WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1)
  "${sway_run_as[@]}" "${sway_env[@]}" sway -c "$sway_dir/sway.conf" > "$sway_dir/sway.log" 2>&1 &
  sway_pid=$!
  local waited=0
  while (( waited < SWAY_START_SECONDS * 10 )); do
    sway_socket=$(ls "$sway_runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)
    local display
    display=$(cd "$sway_runtime" && ls wayland-[0-9] 2>/dev/null | head -n 1 || true)
    if [[ -n $sway_socket && -n $display ]] &&
       "${sway_run_as[@]}" "${sway_env[@]}" SWAYSOCK="$sway_socket" swaymsg -t get_version >/dev/null 2>&1; then
      sway_display=$display
      sway_env+=(WAYLAND_DISPLAY="$sway_display" SWAYSOCK="$sway_socket")
      return 0
    fi
    if ! kill -0 "$sway_pid" 2>/dev/null; then
      echo "sway session: sway ended at start; its log:" >&2
      tail -n 20 "$sway_dir/sway.log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "sway session: sway did not answer within ${SWAY_START_SECONDS} s" >&2
  return 1
}

sway_user() { "${sway_run_as[@]}" "${sway_env[@]}" "$@"; }

sway_msg() { sway_user swaymsg "$@"; }

sway_spawn() {
  (exec "${sway_run_as[@]}" "${sway_env[@]}" "$@") &
  sway_spawned=$!
}

sway_own_pid() {
  if (( ${#sway_run_as[@]} > 0 )); then pgrep -P "$sway_spawned" | head -n 1; else echo "$sway_spawned"; fi
}

sway_session_stop() {
  [[ -n ${sway_pid:-} ]] || return 0
  # The compositor's clients (terminals, the program) end with their connection.
  sway_msg exit >/dev/null 2>&1 || kill "$sway_pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$sway_pid" 2>/dev/null && (( waited < 50 )); do sleep 0.1; waited=$((waited + 1)); done
  kill -KILL "$sway_pid" 2>/dev/null || true
  wait "$sway_pid" 2>/dev/null || true
  sway_pid=
}
