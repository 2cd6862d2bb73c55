#!/usr/bin/env bash
# Makes a release folder from the sources:
#   scripts/release.sh VERSION [OUT_DIR]        (OUT_DIR defaults to build/release/VERSION)
#
#   NivoraApp-VERSION-installer.exe   per-user setup (installer/)
#   NivoraApp-VERSION-portable.zip    "Nivora App.exe" alone
#   releases/NivoraApp-VERSION.exe    the update package
#   updates/latest.json               its signed manifest (the update server's layout)
#   SHA256SUMS
#
# The version is written once, as the project version in CMakeLists.txt; VERSION must
# name it, so a release never carries one version in its file names and another inside.
#
# Secrets stay outside the repository and come from the environment:
#   NIVORA_UPDATE_SIGNING_KEY  private update key file (nivora-update-sign keygen); required.
#                              The program is built with its public half.
#   NIVORA_SIGN_CERT, NIVORA_SIGN_KEY [, NIVORA_SIGN_PASS_FILE, NIVORA_SIGN_TIMESTAMP]
#                              Authenticode certificate and key; without them nothing is
#                              Authenticode-signed (scripts/authenticode-sign.sh).
# Build folders (reused when they exist):
#   NIVORA_RELEASE_BUILD   the Windows build (default build/release-win)
#   NIVORA_UPDATE_SIGN     the nivora-update-sign command; by default it is built natively
#                          in build/release-host. It runs inside the work folder, so a
#                          wrapper that runs the Windows build under wine serves too.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "release: $*" >&2; exit 1; }
(($# == 1 || $# == 2)) || { echo "usage: $0 VERSION [OUT_DIR]" >&2; exit 2; }
version=$1
out=$(realpath -m "${2:-$source_dir/build/release/$version}")

project_version=$(sed -n 's/^project(NivoraApp VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $project_version ]] || fail "no project version found in CMakeLists.txt"
[[ $version == "$project_version" ]] ||
  fail "version $version is not the project version $project_version; change it in CMakeLists.txt"
[[ ! -e $out ]] || fail "$out exists already"
: "${NIVORA_UPDATE_SIGNING_KEY:?release: NIVORA_UPDATE_SIGNING_KEY names no private update key}"
update_key=$(realpath "$NIVORA_UPDATE_SIGNING_KEY")
[[ -f $update_key ]] || fail "no update key at $update_key"
authenticode=0
if [[ -n ${NIVORA_SIGN_CERT:-} || -n ${NIVORA_SIGN_KEY:-} ]]; then
  [[ -f ${NIVORA_SIGN_CERT:-} && -f ${NIVORA_SIGN_KEY:-} ]] ||
    fail "NIVORA_SIGN_CERT and NIVORA_SIGN_KEY must both name files"
  authenticode=1
fi

windows_build=$(realpath -m "${NIVORA_RELEASE_BUILD:-$source_dir/build/release-win}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/updates"

step() { echo "== $*"; }

if [[ -n ${NIVORA_UPDATE_SIGN:-} ]]; then
  signer=$NIVORA_UPDATE_SIGN
else
  step "nivora-update-sign"
  cmake -S "$source_dir" -B "$source_dir/build/release-host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$source_dir/build/release-host" --target nivora-update-sign >/dev/null
  signer="$source_dir/build/release-host/tools/update-sign/nivora-update-sign"
fi
public_key=$(cd "$work" && "$signer" public-key "$update_key" | tr -d '\r\n')
[[ ${#public_key} == 44 ]] || fail "the update key gave no public key"

step "Windows build $version in $windows_build"
cmake -S "$source_dir" -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIVORA_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-mingw64.cmake" -DBUILD_TESTING=OFF \
  -DNIVORA_UPDATE_KEY="$public_key" >/dev/null
cmake --build "$windows_build" --target nivora-app-exe >/dev/null
cp "$windows_build/nivora/main/Nivora App.exe" "$work/Nivora App.exe"
icon="$windows_build/generated/icons/nivora-app.ico"

sign_command=()
if ((authenticode)); then
  step "Authenticode"
  "$source_dir/scripts/authenticode-sign.sh" "$work/Nivora App.exe"
  sign_command=("$source_dir/scripts/authenticode-sign.sh")
else
  echo "   (no NIVORA_SIGN_CERT: the executables are not Authenticode-signed)"
fi

mkdir -p "$out/releases" "$out/updates"
step "installer"
"$source_dir/installer/build.sh" "$version" "$work/Nivora App.exe" "$icon" \
  "$out/NivoraApp-$version-installer.exe" "${sign_command[@]}"

step "portable zip"
(cd "$work" && zip -q -X "$out/NivoraApp-$version-portable.zip" "Nivora App.exe")

step "update package and signed manifest"
package_path="releases/NivoraApp-$version.exe"
cp "$work/Nivora App.exe" "$out/$package_path"
(cd "$work" && "$signer" manifest "$version" "$package_path" "Nivora App.exe" >manifest.json &&
  "$signer" sign "$update_key" manifest.json updates/latest.json)
cp "$work/updates/latest.json" "$out/updates/latest.json"

step "SHA-256 sums"
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
echo "release $version in $out"
