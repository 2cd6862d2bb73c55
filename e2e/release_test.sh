#!/usr/bin/env bash
# scripts/release.sh from the sources to a release folder, with an update key and a
# code-signing certificate made for this run (neither is kept). Checked: the folder's
# files and their SHA-256 sums; the Authenticode signatures of the installer, the
# program in the zip and the update package; the update manifest's Ed25519 signature
# with the program's own verifier, its version, path, size and digest; the version in
# the program's version resource and the installer's; and that a version other than
# the project's is refused.
#   release_test.sh SOURCE_DIR KEYED_BUILD_DIR SIGNER_EXE VERIFIER_EXE ARTEFACT_DIR
set -euo pipefail
source_dir=$(realpath "$1")
keyed_build=$(realpath -m "$2")
signer_exe=$(realpath "$3")
verifier_exe=$(realpath "$4")
artefacts=$(realpath -m "$5")
readonly WINE=/usr/lib/wine/wine64
for tool in makensis osslsigncode openssl zip unzip python3 "$WINE"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d /tmp/nivora-release-test.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$WINE" wineboot --init >/dev/null 2>&1 || true

# The Windows build's tool, run under wine from the folder release.sh runs it in.
cat >"$work/update-sign" <<WRAPPER
#!/usr/bin/env bash
exec "$WINE" "$signer_exe" "\$@"
WRAPPER
chmod +x "$work/update-sign"

version=$(sed -n 's/^project(NivoraApp VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
public_key=$(cd "$work" && ./update-sign keygen update.key | tr -d '\r\n')
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Nivora App test signing" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$work/sign.key" -out "$work/sign.crt" >/dev/null 2>&1
release_env=(NIVORA_UPDATE_SIGNING_KEY="$work/update.key" NIVORA_SIGN_CERT="$work/sign.crt"
             NIVORA_SIGN_KEY="$work/sign.key" NIVORA_RELEASE_BUILD="$keyed_build"
             NIVORA_UPDATE_SIGN="$work/update-sign")

echo "== a version that is not the project's"
check "release.sh refuses version 9.9.9" \
  bash -c "! env ${release_env[*]@Q} '$source_dir/scripts/release.sh' 9.9.9 '$work/wrong' >'$artefacts/wrong-version.log' 2>&1"
check "and makes no folder" test ! -e "$work/wrong"

echo "== release $version"
out="$work/release"
start=$SECONDS
if ! env "${release_env[@]}" "$source_dir/scripts/release.sh" "$version" "$out" >"$artefacts/release.log" 2>&1; then
  tail -n 30 "$artefacts/release.log"
  echo "FAIL: release.sh failed"
  exit 1
fi
echo "      (release made in $((SECONDS - start)) s)"
(cd "$out" && find . -type f | sort) >"$artefacts/files.txt"
cp "$out/SHA256SUMS" "$out/updates/latest.json" "$artefacts/"

installer="$out/NivoraApp-$version-installer.exe"
package="$out/releases/NivoraApp-$version.exe"
for file in "$installer" "$out/NivoraApp-$version-portable.zip" "$package" "$out/updates/latest.json" "$out/SHA256SUMS"; do
  check "the release holds ${file#"$out"/}" test -s "$file"
done
check "SHA256SUMS covers every file and matches" \
  bash -c "cd '$out' && sha256sum --quiet -c SHA256SUMS && [[ \$(wc -l <SHA256SUMS) == \$(find . -type f ! -name SHA256SUMS | wc -l) ]]"

verifies() { osslsigncode verify -CAfile "$work/sign.crt" -in "$1" >>"$artefacts/verify.log" 2>&1; }
unzip -q "$out/NivoraApp-$version-portable.zip" -d "$work/portable"
check "the installer's Authenticode signature verifies" verifies "$installer"
check "the zip's program is signed" verifies "$work/portable/Nivora App.exe"
check "the update package is signed" verifies "$package"
check "the zip's program is the update package" cmp -s "$work/portable/Nivora App.exe" "$package"

# The signed manifest, checked as the program checks it.
python3 - "$out/updates/latest.json" "$public_key" >"$work/verify-args" <<'PY'
import base64, json, sys
signed = json.load(open(sys.argv[1]))
def b64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
print(base64.b64decode(sys.argv[2]).hex(), b64url(signed["manifest"]).hex(), b64url(signed["signature"]).hex())
PY
read -r key_hex manifest_hex signature_hex <"$work/verify-args"
check "the manifest's signature verifies with the built-in key" \
  bash -c "'$WINE' '$verifier_exe' $key_hex $manifest_hex $signature_hex | grep -q valid"
flipped=$(python3 -c "import sys; s=sys.argv[1]; print(s[:-1] + ('0' if s[-1] != '0' else '1'))" "$manifest_hex")
check "a changed manifest does not" bash -c "! '$WINE' '$verifier_exe' $key_hex $flipped $signature_hex >/dev/null"
manifest=$(python3 -c "import sys; print(bytes.fromhex(sys.argv[1]).decode())" "$manifest_hex")
echo "$manifest" >"$artefacts/manifest.json"
field() { python3 -c "import json, sys; d = json.loads(sys.argv[1]); print(eval(sys.argv[2]))" "$manifest" "$1"; }
check "the manifest names version $version" test "$(field 'd["version"]')" == "$version"
check "the manifest's path is the package's" test "$(field 'd["windows"]["path"]')" == "releases/NivoraApp-$version.exe"
check "the manifest's digest is the package's" test "$(field 'd["windows"]["sha256"]')" == "$(sha256sum "$package" | cut -d' ' -f1)"
check "the manifest's size is the package's" test "$(field 'd["windows"]["size"]')" == "$(stat -c %s "$package")"

check "the program's version resource says $version" bash -c "strings -el '$package' | grep -qx '$version'"
check "the installer's version resource says $version" bash -c "strings -el '$installer' | grep -qx '$version'"
check "the build was made with the release's update key" \
  grep -q "NIVORA_UPDATE_KEY:STRING=$public_key" "$keyed_build/CMakeCache.txt"

if ((failures > 0)); then echo "$failures check(s) failed; artefacts in $artefacts"; exit 1; fi
echo "all checks passed; artefacts in $artefacts"
