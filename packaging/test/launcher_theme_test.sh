#!/bin/sh
# The launcher's GTK preparation, case by case: it runs the launcher from a temporary prefix
# with a stand-in host that reports what it received, and a stand-in gsettings on PATH.
# Usage: launcher_theme_test.sh LAUNCHER HOST_PATH_FROM_BINDIR
set -eu
launcher=$1
host_from_bindir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/prefix/bin" "$work/tools" "$work/elsewhere"
cp "$launcher" "$work/prefix/bin/tessellon"
chmod +x "$work/prefix/bin/tessellon"
ln -s "$work/prefix/bin/tessellon" "$work/elsewhere/tessellon"
host="$work/prefix/bin/$host_from_bindir"
mkdir -p "$(dirname "$host")"
cat >"$host" <<'HOST'
#!/bin/sh
printf 'GTK_THEME=%s\nGDK_BACKEND=%s\n' "${GTK_THEME-<unset>}" "${GDK_BACKEND-<unset>}"
for arg in "$@"; do printf 'arg=[%s]\n' "$arg"; done
HOST
chmod +x "$host"

# Only the tools the launcher needs, so that "no gsettings" really has none.
for tool in dirname readlink tr; do ln -s "$(command -v "$tool")" "$work/tools/$tool"; done

# Writes a gsettings that answers only the launcher's exact query.
fake_gsettings() { # DIR MODE OUTPUT
  mkdir -p "$1"
  case $2 in
    prints) body="printf '%s\\n' \"$3\"" ;;
    silent) body=":" ;;
    fails) body="echo 'No such schema' >&2; exit 1" ;;
  esac
  cat >"$1/gsettings" <<GS
#!/bin/sh
if [ "\$*" != "get org.gnome.desktop.interface gtk-theme" ]; then echo "unexpected query: \$*" >&2; exit 2; fi
$body
GS
  chmod +x "$1/gsettings"
}

failures=0
n=0
# name | gsettings: prints/silent/fails/missing | what it prints | GTK_THEME before: - unset, = empty | expected GTK_THEME
while IFS='|' read -r name mode output preset expected; do
  n=$((n + 1))
  dir="$work/case$n"
  path="$work/tools"
  if [ "$mode" != missing ]; then
    fake_gsettings "$dir" "$mode" "$output"
    path="$dir:$path"
  fi
  case $preset in
    -) got=$(env -u GTK_THEME PATH="$path" GDK_BACKEND=wayland "$work/elsewhere/tessellon" "two words" --flag "" 2>&1) ;;
    =) got=$(env PATH="$path" GTK_THEME= GDK_BACKEND=wayland "$work/elsewhere/tessellon" "two words" --flag "" 2>&1) ;;
    *) got=$(env PATH="$path" GTK_THEME="$preset" GDK_BACKEND=wayland "$work/elsewhere/tessellon" "two words" --flag "" 2>&1) ;;
  esac || { echo "FAIL $name: launcher exited with $?"; failures=$((failures + 1)); continue; }
  want=$(printf 'GTK_THEME=%s\nGDK_BACKEND=x11\narg=[two words]\narg=[--flag]\narg=[]' "$expected")
  if [ "$got" = "$want" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"; echo "  expected:"; echo "$want" | sed 's/^/    /'; echo "  got:"; echo "$got" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
done <<'CASES'
dark Adwaita name|prints|'Adwaita-dark'|-|Adwaita:dark
dark in capitals|prints|'Yaru-DARK'|-|Adwaita:dark
dark inside the name|prints|'Materia-Darker-compact'|-|Adwaita:dark
light name|prints|'Yaru'|-|Adwaita
gsettings prints nothing|silent||-|Adwaita
gsettings fails|fails||-|Adwaita
no gsettings on PATH|missing||-|Adwaita
user override kept|prints|'Adwaita-dark'|Foo|Foo
user override with a light desktop|prints|'Yaru'|Foo:dark|Foo:dark
empty GTK_THEME counts as unset|prints|'Yaru-dark'|=|Adwaita:dark
CASES

echo "$((n - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] && [ "$n" -gt 0 ]
