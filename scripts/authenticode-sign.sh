#!/usr/bin/env bash
# Signs a Windows executable in place with osslsigncode (Authenticode, SHA-256).
#   scripts/authenticode-sign.sh FILE
# The certificate and key come from outside the repository:
#   NIVORA_SIGN_CERT   PEM certificate (chain) file
#   NIVORA_SIGN_KEY    PEM private key file
#   NIVORA_SIGN_PASS_FILE  optional file holding the key's passphrase
#   NIVORA_SIGN_TIMESTAMP  optional RFC 3161 time-stamp server address
set -euo pipefail
(($# == 1)) || { echo "usage: $0 FILE" >&2; exit 2; }
file=$1
: "${NIVORA_SIGN_CERT:?NIVORA_SIGN_CERT names no certificate}"
: "${NIVORA_SIGN_KEY:?NIVORA_SIGN_KEY names no key}"
args=(sign -certs "$NIVORA_SIGN_CERT" -key "$NIVORA_SIGN_KEY" -h sha256 -n "Nivora App")
if [[ -n ${NIVORA_SIGN_PASS_FILE:-} ]]; then args+=(-readpass "$NIVORA_SIGN_PASS_FILE"); fi
if [[ -n ${NIVORA_SIGN_TIMESTAMP:-} ]]; then args+=(-ts "$NIVORA_SIGN_TIMESTAMP"); fi
# osslsigncode writes a new file only.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
osslsigncode "${args[@]}" -in "$file" -out "$scratch/signed" >/dev/null
mv -f "$scratch/signed" "$file"
