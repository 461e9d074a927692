#!/usr/bin/env bash
# Every completed configuration the program handed to WireGuard in this run is
# one WireGuard itself takes: `wg-quick strip | wg setconf` into a wireguard-go
# interface of its own. The WireGuard stand-in keeps each one it installed in
# C:\zelk-zapisi\wireguard\istoriya of its prefix; the files checked are
# removed. One of them with the key placeholder left in must be refused, so
# that the check is seen to catch a bad one. Nothing recorded: skipped (77).
# Usage: wg-konfigi.sh PREFIX... (inside the build tree's namespace)
set -euo pipefail
umask 077
files=()
for prefix in "$@"; do
  for f in "$prefix/drive_c/zelk-zapisi/wireguard/istoriya"/*.conf; do
    [ -f "$f" ] && files+=("$f")
  done
done
if [ ${#files[@]} -eq 0 ]; then
  echo "no configuration recorded: run the connect scenarios first"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wireguard-go's control sockets in a folder of our own: /run/wireguard is
# shared by the whole machine.
exec unshare -m --propagation slave bash -s "$work" "${files[@]}" <<'INSIDE'
set -euo pipefail
work=$1
shift
mount --bind "$work" /run/wireguard 2>/dev/null || { mkdir -p /run/wireguard && mount --bind "$work" /run/wireguard; }
iface=zelk-proverka
WG_PROCESS_FOREGROUND=1 wireguard-go "$iface" >"$work/wg.log" 2>&1 &
wgpid=$!
trap 'kill $wgpid 2>/dev/null || true; wait $wgpid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -S "$work/$iface.sock" ] && break
  sleep 0.02
done
takes() { # FILE: strip and set, as the agent of the real tunnel does
  cp "$1" "$work/zelk.conf"
  bash -c 'set -o pipefail; wg-quick strip "$1" 2>/dev/null | wg setconf "$2" /dev/stdin' _ "$work/zelk.conf" "$iface"
}
bad=0
for f in "$@"; do
  if ! err=$(takes "$f" 2>&1); then
    echo "WireGuard refused $f: $err" >&2
    bad=$((bad + 1))
  fi
done
sed 's/^PrivateKey = .*/PrivateKey = %CLIENT_PRIVATE_KEY%/' "$1" >"$work/placeholder.conf"
if takes "$work/placeholder.conf" 2>/dev/null; then
  echo "a configuration with the key placeholder passed: the check cannot fail" >&2
  exit 1
fi
[ $bad -eq 0 ] || exit 1
echo "WireGuard took all $# configurations"
rm -f "$@"
INSIDE
