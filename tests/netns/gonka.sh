#!/usr/bin/env bash
# The namespace of a fresh build tree entered by several scripts at the same
# moment, as ctest's parallel first tests do: every one gets in, and a file
# left with no namespace on it (a crash between making and mounting) is made
# again rather than entered.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mktemp -d)
trap '"$here/scripts/netns" remove "$build" >/dev/null 2>&1 || true; rm -rf "$build"' EXIT
name=$("$here/scripts/netns" name "$build")
lo() { "$here/scripts/netns" exec "$build" -- ip -br link show lo; }

fails=0
for round in 1 2 3; do
  "$here/scripts/netns" remove "$build" >/dev/null
  pids=()
  for _ in 1 2 3 4 5 6 7 8; do lo >/dev/null 2>"$build/err.$round.$_" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid" || fails=$((fails + 1)); done
done
if [ $fails -ne 0 ]; then
  echo "$fails of 24 entries failed:" >&2
  cat "$build"/err.* >&2
  exit 1
fi

# A half-made namespace: the file is there, nothing mounted on it.
"$here/scripts/netns" remove "$build" >/dev/null
mkdir -p /run/netns && : >"/run/netns/$name"
out=$(lo)
case $out in *UP*) ;; *) echo "loopback not up in the remade namespace: $out" >&2; exit 1 ;; esac
echo "ok: 24 simultaneous entries, a half-made namespace made again"
