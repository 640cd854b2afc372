#!/usr/bin/env bash
# The idle window's CPU: starts the program's window under Xvfb (Qt platform
# xcb), leaves it idle offline, then connects it to the simulated panel
# (build/.../tests/corvane_peer_tool, on 127.0.0.1 only; the connection file
# the bench writes names it) and leaves it idle online. Prints, per span, the
# program's CPU as a share of one core and its user-interface thread's
# wake-ups per second; the peer's CPU is its own process's, not counted.
#
# Usage: bench/idle_cpu.sh [seconds]      (20 by default)
#        BUILD_DIR=build/release bench/idle_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
command -v Xvfb >/dev/null || scripts/deps.sh
build=${BUILD_DIR:-build/release}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target idle_window_bench corvane_peer_tool -j 4 >/dev/null

work=$(mktemp -d)
xpid=
peerpid=
cleanup() {
  [ -n "$peerpid" ] && kill "$peerpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and reports it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$work/display")

# The peer runs until its stdin closes: a fifo held open by this script.
mkfifo "$work/peer.in"
"$build/tests/corvane_peer_tool" --panel-id 0x1234 --pc-id 0x5678 <"$work/peer.in" >"$work/peer.out" &
peerpid=$!
exec 4>"$work/peer.in"
for _ in $(seq 100); do grep -q '^module ' "$work/peer.out" 2>/dev/null && break; sleep 0.05; done
port=$(awk '$1 == "module" && $2 == "127.0.0.1" { print $3 }' "$work/peer.out")
[ -n "$port" ] || { echo "the peer did not start" >&2; exit 1; }

mkdir -p "$work/config"
echo "idle window, ${seconds} s per span (load average $(cut -d' ' -f1-3 /proc/loadavg))"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$build/bench/idle_window_bench" --config "$work" --module-port "$port" --seconds "$seconds"
exec 4>&-
wait "$peerpid" || { echo "the peer saw faults" >&2; exit 1; }
peerpid=
