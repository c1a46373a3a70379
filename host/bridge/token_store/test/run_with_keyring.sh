#!/bin/sh
# Runs a command against a real gnome-keyring Secret Service on a private session bus,
# headless, in a throw-away home: run_with_keyring.sh COMMAND [ARG...]
# The command sees TESSELLON_TEST_KEYRING_PASSWORD, the password of the "login" collection.
set -eu

if [ "$#" -lt 1 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/run"
chmod 700 "$scratch/run"

# No service directories: nothing can be activated on this bus, so no prompter can appear
# and no second keyring daemon can be started behind the test's back.
cat > "$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
export TESSELLON_TEST_KEYRING_PASSWORD="tessellon-test-$$"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# The inner script starts the daemon, waits for its bus name, runs the command and stops
# the daemon again; its exit status is the command's.
dbus-run-session --config-file="$scratch/bus.conf" -- sh -c '
  set -u
  has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"
  }
  printf %s "$TESSELLON_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  tries=0
  until has_owner; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "run_with_keyring: org.freedesktop.secrets never appeared on the bus" >&2
      exit 1
    fi
    sleep 0.05
  done
  daemon_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
    awk "/uint32/ { print \$2 }")
  status=0
  "$@" || status=$?
  kill "$daemon_pid" 2>/dev/null || true
  exit "$status"
' run_with_keyring "$@"
