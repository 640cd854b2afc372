#!/usr/bin/env bash
# Photographs the program's windows in named states under Xvfb (Qt platform
# xcb in a real X window) and saves build/screenshots/<state>.png; fails when
# an image is missing or of a single colour.
#
# Adding states: put a file tests/screens/<area>_screens.cpp next to the
# others and register each state from a static initialiser:
#     const bool kMyState = corvane::screens::RegisterScreen("my-state", [] {
#         auto w = std::make_unique<MyDialog>();   // fill it as the state needs
#         return corvane::screens::Screen{std::move(w), [] { /* once shown */ }};
#     });
# (ScreenRegistry.h). The files are built into build/.../tests/corvane_screens.
#
# Usage: scripts/screenshots.sh [state...]     (no state: every state)
#        BUILD_DIR=build/asan scripts/screenshots.sh
#        SCREEN=1280x720 QT_SCALE_FACTOR=1.5 OUT_DIR=build/screenshots/small scripts/screenshots.sh options-defaults
#        (a laptop screen with the desktop's scaling on; SCREEN defaults to 1280x1024)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v Xvfb >/dev/null || scripts/deps.sh
build=${BUILD_DIR:-build/release}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target corvane_screens -j 4
tool=$build/tests/corvane_screens
out=${OUT_DIR:-build/screenshots}
mkdir -p "$out"

# Xvfb picks a free display itself and reports it.
dispfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1280x1024}x24" -nolisten tcp 3>"$dispfile" >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; rm -f "$dispfile"' EXIT
for _ in $(seq 100); do [ -s "$dispfile" ] && break; sleep 0.05; done
[ -s "$dispfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$dispfile")

if [ $# -gt 0 ]; then states=("$@"); else mapfile -t states < <(QT_QPA_PLATFORM=offscreen "$tool" --list); fi
for s in "${states[@]}"; do rm -f "$out/$s.png"; done
DISPLAY=$display QT_QPA_PLATFORM=xcb "$tool" --out "$out" "${states[@]}" || true

failed=0
for s in "${states[@]}"; do
  if ! QT_QPA_PLATFORM=offscreen "$tool" --check "$out/$s.png"; then failed=1; fi
done
[ $failed -eq 0 ] && echo "screenshots: ${#states[@]} saved in $out"
exit $failed
