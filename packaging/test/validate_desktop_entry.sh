#!/bin/sh
# Validates the desktop entry. desktop-file-validate before 0.27 does not know the 1.5 key
# SingleMainWindow and rejects it as an unprefixed extension; with such a validator the entry
# is validated without that line, and the line itself is checked here. Hints count as
# failures too: one of them is an entry listed twice in menus (two main categories).
set -eu
entry=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/probe.desktop" <<'PROBE'
[Desktop Entry]
Type=Application
Name=Probe
Exec=probe
SingleMainWindow=true
PROBE

validate() {
  report=$(desktop-file-validate "$1" 2>&1) || { echo "$report" >&2; exit 1; }
  if [ -n "$report" ]; then
    echo "$report" >&2
    exit 1
  fi
}

if desktop-file-validate "$work/probe.desktop" >/dev/null 2>&1; then
  validate "$entry"
  exit 0
fi

count=$(grep -c '^SingleMainWindow=' "$entry" || true)
if [ "$count" != 1 ] || ! grep -qx 'SingleMainWindow=true' "$entry"; then
  echo "$entry: expected exactly one line SingleMainWindow=true" >&2
  exit 1
fi
grep -v '^SingleMainWindow=' "$entry" >"$work/$(basename "$entry")"
validate "$work/$(basename "$entry")"
