#!/usr/bin/env bash
# Measures the real program on the software rasteriser: a virtual 1920x1080 desktop
# (Xvfb, openbox, xcompmgr for alpha, two ordinary windows), llvmpipe with two
# rasteriser threads. For every effect it runs the program with the cost governor
# off and then on, lets it settle, and prints frames/s (from the program's "stats:"
# lines) and the processor time of the program's process as a share of one core,
# both averaged over the measured time:
#
#   scripts/measure-program.sh --build build/release
#
# Options:
#   --build DIR      the build folder holding nivora/main/nivora-app (default build/release)
#   --windows DIR    measure the Windows program of this build folder under wine instead
#                    (DIR/nivora/main/Nivora App.exe); the processor time is then the
#                    wine process's (the program's own threads)
#   --effects LIST   effects to measure, space separated (default: all five)
#   --seconds N      measured time per run (default 60)
#   --warmup N       time before measuring, so the governor settles (default 20)
#   --out DIR        logs of every run (default BUILD/artifacts/measure-program)
# Figures depend on the machine's load: compare the rows of one run with each other.
set -euo pipefail

if [[ ${1:-} == --inside-virtual-desktop ]]; then
  source "$(dirname "$0")/desktop-scene.sh"
  start_desktop_scene
  if [[ -n $WINDOWS_BUILD ]]; then
    export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEPREFIX=$OUT/wine-prefix
    mkdir -p "$WINEPREFIX"
    wineserver -p
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  fi
  tick=$(getconf CLK_TCK)
  # Processor time of a process so far, in clock ticks (user + system).
  cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

  printf '%-11s %-9s %9s %17s  %s\n' effect governor frames/s "CPU % of a core" "settled on"
  for effect in $EFFECTS; do
    for governor in off on; do
      run=$OUT/$effect-governor-$governor
      rm -rf "$run"
      mkdir -p "$run"
      if [[ -n $WINDOWS_BUILD ]]; then
        user_dir="$WINEPREFIX/drive_c/users/$(whoami)"
        settings="$user_dir/AppData/Roaming/Nivora App"
        log="$user_dir/AppData/Local/Nivora App/nivora.log"
        rm -f "$log"
        mkdir -p "$settings"
        printf '{"effect":"%s"}\n' "$effect" > "$settings/prefs.json"
        NIVORA_STATS=1 NIVORA_GOVERNOR=$governor /usr/lib/wine/wine64 "$PROGRAM" >"$run/output" 2>&1 &
      else
        export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/home/.local/share
        export XDG_RUNTIME_DIR=$run/home/run
        mkdir -p "$XDG_CONFIG_HOME/Nivora App" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
        printf '{"effect":"%s"}\n' "$effect" > "$XDG_CONFIG_HOME/Nivora App/prefs.json"
        log="$XDG_DATA_HOME/Nivora App/nivora.log"
        NIVORA_STATS=1 NIVORA_GOVERNOR=$governor "$PROGRAM" >"$run/output" 2>&1 &
      fi
      pid=$!
      sleep "$WARMUP"
      if ! kill -0 "$pid" 2>/dev/null; then
        printf '%-11s %-9s %9s %17s  %s\n' "$effect" "$governor" - - "the program ended (see $run)"
        wait "$pid" || true
        continue
      fi
      lines_before=$(wc -l < "$log" 2>/dev/null || echo 0)
      cpu_before=$(cpu_ticks "$pid")
      start=$(date +%s.%N)
      sleep "$MEASURED"
      cpu_after=$(cpu_ticks "$pid")
      end=$(date +%s.%N)
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      # The server was started to persist; ending it ends whatever of the run is left.
      [[ -n $WINDOWS_BUILD ]] && { wineserver -k 2>/dev/null; wineserver -p; }
      cp "$log" "$run/nivora.log" 2>/dev/null || true
      stats=$(tail -n +"$((lines_before + 1))" "$run/nivora.log" 2>/dev/null | grep 'stats:' || true)
      fps=$(awk '{ for (i = 1; i < NF; i++) if ($(i + 1) == "quadros/s") { sum += $i; n++; break } }
                 END { if (n) printf "%.1f", sum / n; else print "-" }' <<< "$stats")
      share=$(awk -v a="$cpu_before" -v b="$cpu_after" -v s="$start" -v e="$end" -v t="$tick" \
                  'BEGIN { printf "%.1f", 100 * (b - a) / t / (e - s) }')
      settled=$(tail -n 1 <<< "$stats" | sed -n 's/.*partículas; regulador \([^;]*\).*/\1/p')
      printf '%-11s %-9s %9s %17s  %s\n' "$effect" "$governor" "$fps" "$share" "${settled:--}"
    done
  done
  [[ -n $WINDOWS_BUILD ]] && wineserver -k 2>/dev/null
  kill "${helpers[@]}" 2>/dev/null || true
  wait "${helpers[@]}" 2>/dev/null || true
  exit 0
fi

cd "$(dirname "$0")/.."
build=build/release
windows_build=""
effects="frost aurora dandelions tide mist"
measured=60
warmup=20
out=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --windows) windows_build=$2; shift 2 ;;
    --effects) effects=$2; shift 2 ;;
    --seconds) measured=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "measure-program: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
for effect in $effects; do
  case $effect in
    frost|aurora|dandelions|tide|mist) ;;
    *) echo "measure-program: unknown effect \"$effect\"" >&2; exit 2 ;;
  esac
done
[[ $measured =~ ^[1-9][0-9]*$ && $warmup =~ ^[0-9]+$ ]] || { echo "measure-program: --seconds and --warmup take whole seconds" >&2; exit 2; }

if [[ -n $windows_build ]]; then
  program=$(realpath "$windows_build/nivora/main/Nivora App.exe")
  out=$(realpath -m "${out:-$windows_build/artifacts/measure-program}")
else
  program=$(realpath "$build/nivora/main/nivora-app")
  out=$(realpath -m "${out:-$build/artifacts/measure-program}")
fi
[[ -f $program ]] || { echo "measure-program: $program is not built" >&2; exit 2; }
mkdir -p "$out"

export PROGRAM=$program OUT=$out EFFECTS=$effects MEASURED=$measured WARMUP=$warmup
export WINDOWS_BUILD=$windows_build
export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2
echo "measure-program: $program on llvmpipe (2 threads), 1920x1080, ${warmup} s to settle, ${measured} s measured"
xvfb-run -a -s "-screen 0 1920x1080x24 -s 0 -dpms" dbus-run-session -- "$0" --inside-virtual-desktop
echo "measure-program: logs in $out"
