#!/usr/bin/env bash
# Builds the setup program with makensis.
#   installer/build.sh VERSION APP_EXE APP_ICON OUT_FILE [SIGN_COMMAND]
# SIGN_COMMAND, when given, signs the uninstaller and the installer while they are
# made (it is called with the file's path as its one argument).
set -euo pipefail
if (($# < 4 || $# > 5)); then
  echo "usage: $0 VERSION APP_EXE APP_ICON OUT_FILE [SIGN_COMMAND]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
version=$1
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "$0: version '$version' is not MAJOR.MINOR.PATCH" >&2; exit 2; }
app_exe=$(realpath "$2")
app_icon=$(realpath "$3")
out_file=$(realpath -m "$4")
defines=(-DVERSION="$version" -DAPP_EXE="$app_exe" -DAPP_ICON="$app_icon" -DOUT_FILE="$out_file")
if (($# == 5)); then defines+=(-DSIGN_COMMAND="\"$(realpath "$5")\""); fi
mkdir -p "$(dirname "$out_file")"
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$here/nivora-app.nsi"
