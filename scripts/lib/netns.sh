# Shared by the scripts of a build tree: the build tree's own network
# namespace (see scripts/netns). Sourced, not run.

# The namespace's name: one per build tree, derived from its real path.
zelk_netns_name() {
  local dir
  dir=$(mkdir -p "$1" && cd "$1" && pwd -P)
  printf 'zelk-%s\n' "$(printf '%s' "$dir" | sha256sum | cut -c1-12)"
}

# True when this process already runs in namespace $1.
zelk_netns_inside() {
  [ -e "/run/netns/$1" ] && [ "$(stat -L -c %i /proc/self/ns/net)" = "$(stat -L -c %i "/run/netns/$1")" ]
}

# The hosts file `ip netns exec` lays over /etc inside the namespace of build
# tree $1: the service's named hosts on the stand-in's addresses; with the real
# tunnel on (scripts/real-tunnel), the first base's name beyond the tunnel. It
# is rewritten in place, so that a namespace entered before the switch sees it.
zelk_netns_hosts() {
  local build=$1 domain=${ZELK_DOMEN:-zelk.test} etc hosts named
  etc=/etc/netns/$(zelk_netns_name "$build")
  mkdir -p "$etc"
  named=$(printf '127.0.0.2 %s wireguard.%s' "$domain" "$domain")
  [ -f "$build/real-tunnel/state.json" ] &&
    named=$(printf '203.0.113.2 %s\n127.0.0.2 wireguard.%s' "$domain" "$domain")
  hosts=$(printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n%s\n127.0.0.3 bill.%s\n127.0.0.4 admin.%s\n' \
    "$named" "$domain" "$domain")
  if [ "$(cat "$etc/hosts" 2>/dev/null)" != "$hosts" ]; then
    if [ -f "$etc/hosts" ]; then
      printf '%s\n' "$hosts" >"$etc/hosts"
    else
      printf '%s\n' "$hosts" >"$etc/hosts.$$" && mv -f "$etc/hosts.$$" "$etc/hosts"
    fi
  fi
}

# Makes namespace $1 (of build tree $2) with loopback up, and the files `ip
# netns exec` lays over /etc inside it: the hosts (above), and a resolver that
# answers nothing.
zelk_netns_make() {
  local name=$1 etc=/etc/netns/$1
  mkdir -p "$etc"
  zelk_netns_hosts "$2"
  [ -f "$etc/resolv.conf" ] || printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$etc/resolv.conf"
  # Two scripts may make it at once, and `ip netns add` creates the file a
  # moment before it mounts the namespace on it: entering in between fails.
  # So the making is serialised, and a file with no namespace mounted on it
  # (left by a crash or a losing race) is made again.
  mkdir -p /run/netns
  (
    flock 9
    if ! zelk_netns_ready "$name"; then
      ip netns del "$name" 2>/dev/null || rm -f "/run/netns/$name"
      ip netns add "$name"
    fi
    ip -n "$name" link set lo up
  ) 9>"/tmp/.$name.netns.lock"
}

# True when namespace $1 is made: a namespace is mounted on its file.
zelk_netns_ready() {
  [ -e "/run/netns/$1" ] && [ "$(stat -f -c %T "/run/netns/$1")" = nsfs ]
}

# Re-runs the calling script inside the build tree's namespace unless it is
# there already: zelk_netns_enter BUILD "$0" "$@". Returns when inside.
zelk_netns_enter() {
  local build=$1 name
  shift
  name=$(zelk_netns_name "$build")
  zelk_netns_inside "$name" && return 0
  zelk_netns_make "$name" "$build"
  exec ip netns exec "$name" "$@"
}

# The Wine session of prefix $1 runs in this namespace: a server of the prefix
# started elsewhere (before the namespace, or by hand) is ended, and a missing
# session is started with its streams on /dev/null (Wine's background
# processes inherit the first process's streams; a test runner's pipe there
# would never close). Wine's own persistence would end an idle session after a
# few seconds and boot it again for the next program.
zelk_wine_session() {
  local prefix=$1 dir pid ns running=
  dir=/tmp/.wine-$(id -u)/server-$(stat -c '%d %i' "$prefix" | { read -r d i; printf '%x-%x' "$d" "$i"; })
  ns=$(stat -L -c %i /proc/self/ns/net)
  for pid in $(pgrep wineserver || true); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$dir" ] || continue
    if [ "$(stat -L -c %i "/proc/$pid/ns/net" 2>/dev/null)" = "$ns" ]; then
      running=1
    else
      WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
      WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
  done
  if [ -z "$running" ]; then
    # A persistent server: the session stays up between programs.
    WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  fi
}
