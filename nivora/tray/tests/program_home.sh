# Sourced by the shell tests that run the real program, after they set `out` (the
# artefact folder): a fresh private home for the program under it, the path of the
# program's log, and the helpers to fail with that log and to wait for a condition.
rm -rf "$out"
mkdir -p "$out/home/.config/Nivora App" "$out/home/run"
chmod 700 "$out/home/run"
home=$out/home
log="$home/.local/share/Nivora App/nivora.log"

fail() {
  echo "FAIL: $*"
  cat "$log" 2>/dev/null || true
  exit 1
}
until_true() {  # SECONDS COMMAND...
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
